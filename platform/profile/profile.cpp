#include "profile.h"

#include "file_replace.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pelmar {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

fs::path homeDirectory() {
    if (auto home = environment("HOME")) {
        return *home;
    }
    // No HOME: the account database still knows the home directory.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return {};
    }
    return found->pw_dir;
}

fs::path lockFileFor(const fs::path& file) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return dir / ("." + file.filename().string() + ".lock");
}

bool isWritableRequest(std::string_view section, std::optional<std::string_view> key,
                       std::optional<std::string_view> value) {
    return ini::isWritableSection(section) && (!key || ini::isWritableKey(*key)) &&
           (!value || ini::isWritableValue(*value));
}

std::string editedText(std::string_view text, std::string_view section,
                       std::optional<std::string_view> key, std::optional<std::string_view> value) {
    if (!key) {
        return ini::withoutSection(text, section);
    }
    if (!value) {
        return ini::withoutKey(text, section, *key);
    }
    return ini::withValue(text, section, *key, *value);
}

std::optional<std::string> readText(const fs::path& file) {
    if (file.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    auto existing = readExistingFile(file, ec);
    if (!existing) {
        return std::nullopt;
    }
    return std::move(existing->text);
}

} // namespace

fs::path windowsDirectory() {
    // Only an absolute XDG_CONFIG_HOME counts: a relative one would move the
    // profile with the current directory.
    if (auto config = environment("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
        return fs::path(*config) / "pelmar";
    }
    const fs::path home = homeDirectory();
    if (home.empty()) {
        return {};
    }
    return home / ".config" / "pelmar";
}

fs::path profilePath() {
    const fs::path dir = windowsDirectory();
    return dir.empty() ? fs::path() : dir / "WIN.INI";
}

std::optional<std::string> readIniString(const fs::path& file, std::string_view section,
                                         std::string_view key) {
    // No lock: writers rename a complete file into place, so this reads the
    // old file or the new one whole.
    const auto text = readText(file);
    if (!text) {
        return std::nullopt;
    }
    return ini::findValue(*text, section, key);
}

std::optional<std::vector<IniEntry>> readIniSection(const fs::path& file,
                                                    std::string_view section) {
    const auto text = readText(file);
    if (!text) {
        return std::nullopt;
    }
    return ini::sectionEntries(*text, section);
}

std::error_code writeIniString(const fs::path& file, std::string_view section,
                               std::optional<std::string_view> key,
                               std::optional<std::string_view> value) {
    if (file.empty() || !isWritableRequest(section, key, value)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const bool removing = !key || !value;
    std::error_code ec;
    if (removing && fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
        return {}; // nothing to remove, and no reason to create anything
    }
    if ((ec = makeDirectories(file.has_parent_path() ? file.parent_path() : fs::path(".")))) {
        return ec;
    }
    // Every writer holds this lock from reading the old file to renaming the
    // new one, so two writers of different keys cannot lose either key.
    const auto lock = FileLock::acquire(lockFileFor(file), ec);
    if (!lock) {
        return ec;
    }
    // A link stays a link: the file it points to is the one replaced.
    const fs::path target = resolveLinks(file, ec);
    if (ec) {
        return ec;
    }
    const auto existing = readExistingFile(target, ec);
    if (!existing && ec != std::errc::no_such_file_or_directory) {
        return ec; // never replace a file that could not be read
    }
    if (!existing && removing) {
        return {};
    }
    const std::string text = editedText(existing ? existing->text : "", section, key, value);
    if (existing && text == existing->text) {
        return {};
    }
    FileAttributes attributes;
    if (existing) {
        if ((ec = checkWritable(target, existing->attributes))) {
            return ec;
        }
        attributes = existing->attributes;
    }
    return replaceFile(target, text, attributes);
}

} // namespace pelmar
