// USER's side of the shell's interface: the host of one window.
#pragma once

#include "shell_host.h"

#include <memory>

namespace pelmar {

// The host the shell's icon presenter of hWnd asks about the window. It
// looks the window up at every question, so it answers for a window that
// is gone as for one that takes no input.
std::unique_ptr<ShellHost> makeShellHost(HWND hWnd);

} // namespace pelmar
