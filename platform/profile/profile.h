// The layer's INI files: where the Windows directory is, and reading and
// writing one key of a named INI file. GetProfileInt and WriteProfileString
// are these functions applied to WIN.INI; other parts of the layer use them
// for SYSTEM.INI.
#pragma once

#include "ini_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pelmar {

using IniEntry = ini::Entry;

// The user's home folder: $HOME, or the account database's when HOME is
// unset or empty; empty when neither knows one.
std::filesystem::path homeDirectory();

// The Windows directory: $XDG_CONFIG_HOME/pelmar, or ~/.config/pelmar when
// that variable is unset, empty or not an absolute path. Empty when the
// user has no home directory either.
std::filesystem::path windowsDirectory();

// WIN.INI in the Windows directory; empty when there is no Windows directory.
std::filesystem::path profilePath();

// The text of key in section of file (names without regard to case, blanks
// around the value removed); nullopt when the file, the section or the key
// is missing or the file cannot be read. The file is read and parsed once for
// any number of lookups in one section while it keeps its stamp (a
// replacement or an edit changes that), unless it changed within the last
// few seconds, when its timestamps could still hide an edit (file_stamp.h).
std::optional<std::string> readIniString(const std::filesystem::path& file,
                                         std::string_view section, std::string_view key);

// Every key of section in file order (the first line of a repeated key
// wins); nullopt when the file or the section is missing, so that an empty
// section can be told from none.
std::optional<std::vector<IniEntry>> readIniSection(const std::filesystem::path& file,
                                                    std::string_view section);

// Sets key in section of file to value, changing no other line. Without a
// value the key is removed; without a key the whole section is. The file's
// directory is created when missing. The write takes the lock every writer
// takes and replaces the file whole: on failure the file is as it was.
std::error_code writeIniString(const std::filesystem::path& file, std::string_view section,
                               std::optional<std::string_view> key,
                               std::optional<std::string_view> value);

} // namespace pelmar
