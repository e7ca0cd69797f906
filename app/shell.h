// The application shell: the window class, the main window and its window
// procedure.
#pragma once

#include "pelmar.h"

#define MAIN_CLASS_NAME "pelmarWClass"
#define MAIN_WINDOW_TITLE "Pelmar Graph"

BOOL RegisterMainClass(HINSTANCE hInstance);
BOOL CreateMainWindow(HINSTANCE hInstance);
LRESULT FAR PASCAL MAINWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
