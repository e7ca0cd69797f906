// The layer's start-up, callable from tests with their own argv.
#pragma once

#include <string>
#include <vector>

namespace pelmar {

// Why this process cannot show windows, judged from its environment before
// Qt is asked (Qt aborts the process when it finds no display), or empty.
std::string missingDisplay();

// The command line as the entry function gets it: the arguments after the
// program's name, separated by single blanks.
std::string commandLine(int argc, char** argv);

// Sets up Qt, loads the module definition and runs the entry function;
// returns the process's exit status.
int startProgram(int argc, char** argv);

} // namespace pelmar
