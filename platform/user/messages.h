// The layer's own sending and posting (messages.cpp), without the door's
// guards: for USER's parts that hand a window a message.
#pragma once

#include "windows.h"

namespace pelmar {

LRESULT sendToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
bool postToQueue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts, or updates the same message still waiting for the window.
bool postLatestToQueue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts what the user did to the window: a menu choice, a key, a click. A
// disabled window (under a modal dialog) takes none, and loses what still
// waits for it when it is disabled.
bool postInputToQueue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace pelmar
