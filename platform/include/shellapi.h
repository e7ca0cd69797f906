// The shell's notification area (the system tray), as far as the program
// uses it. Every top-level window has one item there, with the id 0, that
// the layer shows while the window is an icon, with the window's icon
// image; a program changes what that item says, and may show a balloon
// beside it.
#pragma once

#include "windows.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
// Later Windows (shell 5.0, Windows 2000 on): a balloon from the item.
#define NIF_INFO 0x00000010

// The balloon's icon (dwInfoFlags), of later Windows too.
#define NIIF_NONE 0x00000000
#define NIIF_INFO 0x00000001
#define NIIF_WARNING 0x00000002
#define NIIF_ERROR 0x00000003

// What the item tells its window with the callback message (uCallbackMessage
// given with NIF_MESSAGE): wParam is the item's id, lParam one of these.
// Later Windows too.
#define NIN_BALLOONSHOW (WM_USER + 2)
#define NIN_BALLOONHIDE (WM_USER + 3)      // gone without the user: replaced, or the item went
#define NIN_BALLOONTIMEOUT (WM_USER + 4)   // timed out, or closed by the user
#define NIN_BALLOONUSERCLICK (WM_USER + 5) // the user clicked it

// The longest tip the shell takes, with its terminating null. Lines are
// separated by '\n'.
#define NOTIFYICON_TIP_SIZE 1024
// The longest balloon text and title, with their nulls, as on later Windows.
#define NOTIFYICON_INFO_SIZE 256
#define NOTIFYICON_INFO_TITLE_SIZE 64

typedef struct tagNOTIFYICONDATA {
    DWORD cbSize; // sizeof(NOTIFYICONDATA)
    HWND hWnd;    // the window the item belongs to
    UINT uID;     // 0: the window's own item
    UINT uFlags;  // which of the members below to use
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[NOTIFYICON_TIP_SIZE];
    // The balloon (NIF_INFO), a later Windows addition.
    CHAR szInfo[NOTIFYICON_INFO_SIZE];            // its text; lines separated by '\n'
    UINT uTimeout;                                // ignored, as later Windows ignores it
    CHAR szInfoTitle[NOTIFYICON_INFO_TITLE_SIZE]; // its title
    DWORD dwInfoFlags;                            // NIIF_*
} NOTIFYICONDATA, *PNOTIFYICONDATA;

// NIM_MODIFY changes the window's item by the flags given, at least one:
// NIF_TIP gives it the tip in szTip (read up to its null or the end of the
// array); NIF_MESSAGE the message its window is sent what the user does
// with the balloon (0: none); NIF_INFO shows szInfoTitle and szInfo as a
// balloon, as a desktop notification with the item's image, replacing the
// item's balloon still shown. The balloon is shown later: TRUE says it was
// taken, not that it was seen (where no notification server answers, the
// layer says so once on stderr). Returns FALSE for anything else: another
// message, another flag, an item the window does not have.
BOOL WINAPI Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData);
