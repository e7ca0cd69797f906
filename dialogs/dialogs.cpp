// The Setup dialog, which edits and stores the five settings, and the About
// box. Both are run modally by DialogBox from the main window's system menu.
#include "dialogs.h"

#include "settings.h"

// Stores the number in one field of the Setup dialog under its profile key;
// a field that does not hold a valid number leaves that setting untouched.
static void StoreField(HWND hDlg, INT nID, LPCSTR lpszKey) {
    BOOL bValid;
    UINT wValue;

    wValue = GetDlgItemInt(hDlg, nID, &bValid, FALSE);
    if (bValid)
        StoreSetting(lpszKey, (WORD)wValue);
}

BOOL FAR PASCAL SETUP(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;

    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemInt(hDlg, ID_MAXMEM, (UINT)((LONG)Settings.maxMemBytes / 1024), FALSE);
        SetDlgItemInt(hDlg, ID_SAMPLETIME, Settings.sampleRate, FALSE);
        SetDlgItemInt(hDlg, ID_HARDDRIVES, Settings.hardDrives, FALSE);
        SetDlgItemInt(hDlg, ID_MAXTASKS, Settings.maxTasks, FALSE);
        SetDlgItemInt(hDlg, ID_LARGESTBLOCK, (UINT)((LONG)Settings.largestBlockBytes / 1024),
                      FALSE);
        return TRUE;

    case WM_COMMAND:
        switch (wParam) {
        case IDOK:
            StoreField(hDlg, ID_MAXMEM, KEY_MAXMEM);
            StoreField(hDlg, ID_LARGESTBLOCK, KEY_LARGESTBLOCK);
            StoreField(hDlg, ID_SAMPLETIME, KEY_SAMPLERATE);
            StoreField(hDlg, ID_HARDDRIVES, KEY_HARDDRIVES);
            StoreField(hDlg, ID_MAXTASKS, KEY_MAXTASKS);
            EndDialog(hDlg, TRUE);
            return TRUE;

        case IDCANCEL:
            EndDialog(hDlg, FALSE);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

BOOL FAR PASCAL ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;

    switch (message) {
    case WM_INITDIALOG:
        return TRUE;

    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(hDlg, TRUE);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
