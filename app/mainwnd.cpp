// The main window: its class, its creation, and MAINWNDPROC with the sample
// cycle and the system-menu commands.
#include "shell.h"

#include "alert.h"
#include "chart.h"
#include "dialogs.h"
#include "geometry.h"
#include "readout.h"
#include "settings.h"

#include <shellapi.h>
#include <string.h>
#include <tooltip.h>

/* The tip the tray item was last given. */
static char szTrayTip[NOTIFYICON_TIP_SIZE];

/* The tray item's callback message: what became of an alert's balloon. */
#define WM_TRAYNOTIFY (WM_USER + 100)

/* Which axes are red, and which may alert, while alerts are on. */
static ALERTSTATE alertState;

BOOL RegisterMainClass(HINSTANCE hInstance) {
    WNDCLASS wc;

    wc.style = 0;
    wc.lpfnWndProc = MAINWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = NULL; /* no icon: the minimized client area is the icon */
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = MAIN_CLASS_NAME;

    return RegisterClass(&wc);
}

BOOL CreateMainWindow(HINSTANCE hInstance) {
    HWND hWnd;
    HMENU hSysMenu;

    hInst = hInstance;
    szTrayTip[0] = '\0'; /* the new window's tray item has no tip yet */

    hWnd = CreateWindow(MAIN_CLASS_NAME, MAIN_WINDOW_TITLE, WS_OVERLAPPEDWINDOW | WS_MINIMIZE,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL,
                        hInstance, NULL);
    if (!hWnd)
        return 0;

    redBrush = CreateSolidBrush(RGB(255, 0, 0));
    greenBrush = CreateSolidBrush(RGB(0, 255, 0));
    yellowBrush = CreateSolidBrush(RGB(255, 255, 0));

    hSysMenu = GetSystemMenu(hWnd, FALSE);
    AppendMenu(hSysMenu, MF_SEPARATOR, 0, NULL);
    AppendMenu(hSysMenu, MF_STRING, IDM_ABOUT, "About Pelmar");
    AppendMenu(hSysMenu, MF_STRING, IDM_SETUP, "Setup...");
    AppendMenu(hSysMenu, MF_STRING, IDM_ALERT, "Alert When &Red");

    LoadSettings();
    CheckMenuItem(hSysMenu, IDM_ALERT,
                  MF_BYCOMMAND | (Settings.alertWhenRed ? MF_CHECKED : MF_UNCHECKED));
    alertState.nAxes = 0; /* the first tick is the baseline */

    lastArmTick = GetTickCount();
    SetTimer(hWnd, SAMPLE_TIMER, Settings.sampleRate, NULL);

    ShowWindow(hWnd, SW_MINIMIZE); /* whatever show state WinMain was given */
    UpdateWindow(hWnd);
    return 1;
}

/* Runs one of the program's dialogs modally over the main window. */
static void RunDialog(HWND hWnd, LPCSTR lpszTemplate, FARPROC lpfnDialog) {
    FARPROC lpProc;

    lpProc = MakeProcInstance(lpfnDialog, hInst);
    DialogBox(hInst, lpszTemplate, hWnd, lpProc);
    FreeProcInstance(lpProc);
}

/* The readings as the tray item's tip, cut at a line the shell has room
   for, and sent only when they say something new. */
static void UpdateTrayTip(HWND hWnd) {
    NOTIFYICONDATA nid;

    CutAtLine(szReadout, nid.szTip, sizeof(nid.szTip));
    if (strcmp(nid.szTip, szTrayTip) == 0)
        return;
    nid.cbSize = sizeof(nid);
    nid.hWnd = hWnd;
    nid.uID = 0;
    nid.uFlags = NIF_TIP;
    if (Shell_NotifyIcon(NIM_MODIFY, &nid))
        strcpy(szTrayTip, nid.szTip);
}

/* The line of the axis under the pointer, or the whole text outside the
   chart's outline and over an axis whose line the text had no room for.
   The sectors are those of the chart last drawn. */
static void ShowReadingAt(HWND hWnd, POINT pt) {
    char szLine[READOUT_LINE_SIZE];
    RECT rc;
    SHORT nAxis;

    if (szReadout[0] == '\0')
        return;
    GetClientRect(hWnd, &rc);
    nAxis = AxisAtPoint(nChartAxes, rc.right, rc.bottom, pt);
    if (nAxis >= 0 && ReadoutLine(szReadout, (WORD)(nAxis + 1), szLine, sizeof(szLine)))
        ShowToolTip(hWnd, szLine);
    else
        ShowToolTip(hWnd, szReadout);
}

/* A balloon for the axes that entered red at this tick, if any may alert. */
static void AlertWhenRed(HWND hWnd) {
    BOOL abDue[MAX_AXES];
    NOTIFYICONDATA nid;

    if (AlertsDue(&alertState, chartValues, chartAxes, GetTickCount(), abDue) == 0)
        return;
    memset(&nid, 0, sizeof(nid));
    nid.cbSize = sizeof(nid);
    nid.hWnd = hWnd;
    nid.uID = 0;
    nid.uFlags = NIF_INFO | NIF_MESSAGE;
    nid.uCallbackMessage = WM_TRAYNOTIFY;
    nid.dwInfoFlags = NIIF_WARNING;
    AlertMessage(abDue, chartValues, chartAxes, nid.szInfoTitle, sizeof(nid.szInfoTitle),
                 nid.szInfo, sizeof(nid.szInfo));
    Shell_NotifyIcon(NIM_MODIFY, &nid);
}

/* Alert When Red on or off, stored at once; turned on, the chart shown now
   is the baseline. */
static void ToggleAlertWhenRed(HWND hWnd) {
    BOOL bOn = !Settings.alertWhenRed;

    StoreSetting(KEY_ALERTWHENRED, bOn ? 1 : 0);
    CheckMenuItem(GetSystemMenu(hWnd, FALSE), IDM_ALERT,
                  MF_BYCOMMAND | (bOn ? MF_CHECKED : MF_UNCHECKED));
    if (bOn)
        AlertBaseline(&alertState, chartValues, chartAxes);
}

/* A click on an alert brings the window up to look at. */
static void ShowFromAlert(HWND hWnd) {
    if (IsIconic(hWnd))
        ShowWindow(hWnd, SW_RESTORE);
    BringWindowToTop(hWnd);
}

/* One sample: the timer is stopped while the chart is drawn, so the next
   tick comes sampleRate milliseconds after this one has finished. */
static void SampleCycle(HWND hWnd) {
    KillTimer(hWnd, SAMPLE_TIMER);
    DrawChart(hWnd);
    UpdateTrayTip(hWnd);
    if (Settings.alertWhenRed)
        AlertWhenRed(hWnd);
    SetTimer(hWnd, SAMPLE_TIMER, Settings.sampleRate, NULL);
    lastArmTick = GetTickCount();
    PostMessage(hWnd, WM_COMMAND, TICK_NOTICE, (LPARAM)lastArmTick);
}

LRESULT FAR PASCAL MAINWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        SampleCycle(hWnd);
        return 0;

    case WM_MOUSEMOVE:
        if (!IsIconic(hWnd)) {
            POINT pt;
            pt.x = (INT)LOWORD(lParam);
            pt.y = (INT)HIWORD(lParam);
            ShowReadingAt(hWnd, pt);
        }
        return 0;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case IDM_ABOUT:
            RunDialog(hWnd, DLG_ABOUT, (FARPROC)ABOUT);
            return 0;
        case IDM_SETUP:
            RunDialog(hWnd, DLG_SETUP, (FARPROC)SETUP);
            return 0;
        case IDM_ALERT:
            ToggleAlertWhenRed(hWnd);
            return 0;
        }
        break;

    case WM_TRAYNOTIFY:
        if (lParam == NIN_BALLOONUSERCLICK)
            ShowFromAlert(hWnd);
        return 0;

    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}
