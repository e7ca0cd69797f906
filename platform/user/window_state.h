// Window state changes (windows.cpp), called from the API and from the
// widget when the window system changed something.
#pragma once

#include "shell_host.h"
#include "windows.h"

#include <QRegion>
#include <QSize>

#include <cstdint>

namespace pelmar {

void showWindowState(HWND hWnd, ShowState state); // from a system command
void windowSystemChangedState(HWND hWnd, ShowState state);
void windowSystemResized(HWND hWnd, QSize clientSize);
// The window system shows part of the window again (client coordinates):
// that part is left to paint, its background erased first.
void windowSystemExposed(HWND hWnd, const QRegion& part);
// The window system shows the native window nativeId on the screen: a window
// of ours believed minimized is not, whatever was asked (no window manager
// took it in), and is restored.
void windowSystemShowed(std::uint32_t nativeId);
// Where a minimized window can be seen changed (a tray came or went): a
// minimized window that can no longer be seen is restored, and one restored
// in its stead goes back to being minimized.
void minimizedPlaceChanged(HWND hWnd);

} // namespace pelmar
