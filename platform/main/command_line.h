// The command line as Linux users expect it, answered by the layer before
// the program starts: the program itself takes no arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelmar {

// What the command line asks for.
struct StartRequest {
    enum class Kind { Start, Help, Version, Wrong };
    Kind kind = Kind::Start;
    // Start in the cache folder instead of the current folder.
    bool cacheFolder = false;
    // Wrong: the one line that says what is wrong.
    std::string wrong;
    // The values of Qt's -platform and -display options, when given.
    std::string platform;
    std::string display;
};

// Reads argv: -h/--help, --version and --cache-folder, which the layer
// answers, and Qt's own options (-platform NAME, --style=NAME, ...), which
// are left for Qt. Anything else is wrong.
StartRequest readCommandLine(int argc, const char* const* argv);

// What --help prints, naming the settings file the program uses.
std::string helpText(const std::filesystem::path& settingsFile);

// What --version prints.
std::string versionText();

// The program's folder in the user's cache: $XDG_CACHE_HOME/pelmar, or
// ~/.cache/pelmar when that variable is unset, empty or not absolute. Empty
// when the user has no home directory either.
std::filesystem::path cacheFolder();

// Answers the command line: prints the help or the version and returns 0, or
// says in one line what is wrong and returns 2. Otherwise enters the cache
// folder when asked (1 when that fails), takes the layer's own options out
// of argv and returns nullopt, for the program to start; a platform or
// display named by Qt's options is put into QT_QPA_PLATFORM or DISPLAY, so
// that the check for a display before Qt starts judges what Qt will use.
std::optional<int> answerCommandLine(int& argc, char** argv);

} // namespace pelmar
