// The layer's start-up, callable from tests with their own argv.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar {

// Why this process cannot show windows, judged from its environment before
// Qt is asked (Qt aborts the process when it finds no display), or empty.
std::string missingDisplay();

// The Debian package that installs the Qt platform plugin of that name, if
// one does.
std::optional<std::string> platformPluginPackage(std::string_view plugin);

// The one line (without the program's name) that says why Qt could not start,
// from the cause Qt gave: a missing platform plugin is named with the package
// that provides it; anything else is a display that cannot be opened.
std::string startUpFailure(const std::string& cause);

// The command line as the entry function gets it: the arguments after the
// program's name, separated by single blanks.
std::string commandLine(int argc, char** argv);

// Sets up Qt, loads the module definition and runs the entry function;
// returns the process's exit status.
int startProgram(int argc, char** argv);

} // namespace pelmar
