// The shell's notification area (the system tray), as far as the program
// uses it. Every top-level window has one item there, with the id 0, that
// the layer shows while the window is an icon, with the window's icon
// image; a program changes what that item says.
#pragma once

#include "windows.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// The longest tip the shell takes, with its terminating null. Lines are
// separated by '\n'.
#define NOTIFYICON_TIP_SIZE 1024

typedef struct tagNOTIFYICONDATA {
    DWORD cbSize; // sizeof(NOTIFYICONDATA)
    HWND hWnd;    // the window the item belongs to
    UINT uID;     // 0: the window's own item
    UINT uFlags;  // which of the members below to use
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[NOTIFYICON_TIP_SIZE];
} NOTIFYICONDATA, *PNOTIFYICONDATA;

// NIM_MODIFY with NIF_TIP gives the window's item the tip in szTip (read up
// to its null or the end of the array). Returns FALSE for anything else:
// another message, another flag, an item the window does not have.
BOOL WINAPI Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData);
