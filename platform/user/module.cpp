/*
 * Checks a program's module definition and remembers the one that passed. loadModule runs
 * moduleDefinitionFault first and stores the address only when no fault comes back, so a refused
 * definition leaves the earlier one active. The definition is not copied: it and its export table
 * must stay alive until unloadModule or the next successful load. procedureIsExported then
 * searches that table by address.
 */
#include "user_module.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace pelmar {

namespace {

// The version of Windows this platform stands in for.
constexpr WORD offeredWindowsVersion = 0x0300;
// The fault text in moduleDefinitionFault spells this limit out, so the two change together.
constexpr std::size_t longestModuleName = 8;

// Returns the pointer by reference so that loading and unloading can assign through it; null means
// no module is loaded.
const MODULEDEFINITION*& activeModule() {
    static const MODULEDEFINITION* active = nullptr;
    return active;
}

bool isModuleName(LPCSTR name) {
    if (name == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    return length > 0 && length <= longestModuleName &&
           std::all_of(name, name + length, [](char c) {
               // A plain char may be negative, which isalnum does not accept, hence the cast.
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
           });
}

std::optional<std::string> exportsFault(const MODULEDEFINITION& definition) {
    if (definition.cExports == 0 || definition.lpExports == nullptr) {
        return "it exports nothing";
    }
    std::set<WORD> ordinals;
    std::set<std::string> names;
    for (WORD i = 0; i < definition.cExports; ++i) {
        const MODULEEXPORT& entry = definition.lpExports[i];
        if (entry.lpszName == nullptr || entry.lpszName[0] == '\0' || entry.lpfnProc == nullptr) {
            return "an export has no name or no procedure";
        }
        // insert reports false for an ordinal already in the set: with ordinals 1, 2, 1 the third
        // export is refused.
        if (entry.wOrdinal == 0 || !ordinals.insert(entry.wOrdinal).second) {
            return "export " + std::string(entry.lpszName) + " has a zero or repeated ordinal";
        }
        // Names are compared exactly, so two that differ only in case both pass.
        if (!names.insert(entry.lpszName).second) {
            return "export " + std::string(entry.lpszName) + " is named twice";
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> moduleDefinitionFault(const MODULEDEFINITION& definition) {
    if (!isModuleName(definition.lpszName)) {
        return "the module name must be 1 to 8 letters, digits or underscores";
    }
    // 0x0300 and lower pass; 0x030A is refused.
    if (definition.wExpWinVer > offeredWindowsVersion) {
        return "it needs a later version of Windows than 3.0";
    }
    if (!definition.fMultipleData) {
        return "an application needs its own data per instance (DATA MULTIPLE)";
    }
    if (definition.wStackSize == 0) {
        return "it declares no stack";
    }
    return exportsFault(definition);
}

std::optional<std::string> loadModule(const MODULEDEFINITION& definition) {
    if (auto fault = moduleDefinitionFault(definition)) {
        return fault;
    }
    activeModule() = &definition;
    return std::nullopt;
}

void unloadModule() {
    activeModule() = nullptr;
}

const MODULEDEFINITION* loadedModule() {
    return activeModule();
}

bool procedureIsExported(WNDPROC procedure) {
    const MODULEDEFINITION* module = activeModule();
    // With no module loaded there is no table to check against, so the answer is yes.
    if (module == nullptr) {
        return true;
    }
    const auto exported = reinterpret_cast<EXPORTPROC>(procedure);
    return std::any_of(
        module->lpExports, module->lpExports + module->cExports,
        [exported](const MODULEEXPORT& entry) { return entry.lpfnProc == exported; });
}

HINSTANCE instanceHandle() {
    // Any value but null will do; it only has to be the same for the whole run.
    return reinterpret_cast<HINSTANCE>(std::uintptr_t{0x0100});
}

} // namespace pelmar
