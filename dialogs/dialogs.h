// The Setup dialog and the About box.
#pragma once

#include <windows.h>

// Control ids of the Setup dialog.
#define ID_ICON 105
#define ID_MAXMEM 106
#define ID_SAMPLETIME 107
#define ID_HARDDRIVES 110
#define ID_MAXTASKS 112
#define ID_LARGESTBLOCK 115

BOOL FAR PASCAL ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FAR PASCAL SETUP(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
