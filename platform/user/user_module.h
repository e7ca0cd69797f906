// The running program's module: its definition, checked once at start-up,
// and its instance handle.
#pragma once

#include "module.h"

#include <optional>
#include <string>

namespace pelmar {

// What is wrong with a definition this platform cannot run, or nothing.
std::optional<std::string> moduleDefinitionFault(const MODULEDEFINITION& definition);

// Makes definition the running module (after checking it). From then on a
// window class is registered only with a window procedure the module
// exports. Returns the fault instead when there is one.
std::optional<std::string> loadModule(const MODULEDEFINITION& definition);
void unloadModule();
const MODULEDEFINITION* loadedModule();

// True when no module is loaded or the loaded one exports procedure.
bool procedureIsExported(WNDPROC procedure);

// The instance handle: every process is an instance of its own.
HINSTANCE instanceHandle();

} // namespace pelmar
