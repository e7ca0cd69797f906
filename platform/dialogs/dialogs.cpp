// Modal dialog boxes. Until the program's templates are available no dialog
// can be created, so every call reports the failure its caller expects.
#include "windows.h"

INT WINAPI DialogBox(HINSTANCE, LPCSTR, HWND, FARPROC) {
    return -1;
}

void WINAPI EndDialog(HWND, INT) {}

HWND WINAPI GetDlgItem(HWND, INT) {
    return NULL;
}

void WINAPI SetDlgItemInt(HWND, INT, UINT, BOOL) {}

UINT WINAPI GetDlgItemInt(HWND, INT, BOOL* lpTranslated, BOOL) {
    if (lpTranslated)
        *lpTranslated = FALSE;
    return 0;
}

void WINAPI SetDlgItemText(HWND, INT, LPCSTR) {}

INT WINAPI GetDlgItemText(HWND, INT, LPSTR lpString, INT nMaxCount) {
    if (lpString && nMaxCount > 0)
        lpString[0] = '\0';
    return 0;
}

HWND WINAPI SetFocus(HWND) {
    return NULL;
}

HWND WINAPI GetFocus(void) {
    return NULL;
}
