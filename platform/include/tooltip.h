// The layer's own tooltip over a window: Windows 3.0 has no tooltip call,
// and later Windows makes one a control of its own; the program needs only
// a text shown at the pointer. Kept out of windows.h.
#pragma once

#include "windows.h"

// Shows lpszText as a tooltip at the pointer over hWnd, in place of the
// tip shown before; it goes when the pointer leaves the window. NULL or ""
// hides it. Lines are separated by '\n'.
void WINAPI ShowToolTip(HWND hWnd, LPCSTR lpszText);
