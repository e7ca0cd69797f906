// The Setup dialog and the About box.
#pragma once

#include <windows.h>

#include "ids.h"

BOOL FAR PASCAL ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FAR PASCAL SETUP(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
