// Faults and observations for tests of USER and of the program on it. Not for
// the program itself.
#pragma once

#include "windows.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace pelmar::testing {

// Destroys every window and forgets every class, message and timer.
void resetUser();

// The next count calls of RegisterClass (or CreateWindow) fail.
void failRegisterClass(int count = 1);
void failCreateWindow(int count = 1);
// How many times RegisterClass was called since the last reset.
int registerClassCalls();

// Sees every message that reaches DefWindowProc; null stops watching.
void watchDefWindowProc(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer);

bool timerArmed(HWND hWnd, UINT id);
// The clock reading at which the timer next comes due; 0 if there is none.
std::uint64_t timerDeadline(HWND hWnd, UINT id);

// Windows behave as on Wayland (no window icons, minimizing unseen), on a
// desktop with or without a tray, until the next reset.
void pretendWayland(bool withTray);
// The pretended Wayland desktop's tray comes or goes.
void pretendTrayChange(bool withTray);
// Windows behave as on an X server where no window manager runs, until the
// next reset.
void pretendNoWindowManager();
// The window system shows the window on the screen, as an X server does a
// window it maps with no window manager to keep it iconic.
void pretendWindowShown(HWND hWnd);

// What the window's icon presenter sent to the places its icon is seen, as
// recorded on the way for every window made after the first resetUser and
// kept until the next, so that it can be read after the window is gone: how
// many new pictures, and the last; every tip a tray was given, in order, the
// first being the one the icon started with (the window's title), and the
// last; and whether a tray was last told to show the icon.
int iconUpdates(HWND hWnd);
QImage shownIcon(HWND hWnd);
std::vector<std::string> trayTips(HWND hWnd);
std::string trayTip(HWND hWnd);
bool trayShown(HWND hWnd);

// What ShowToolTip shows over the window now; empty for nothing.
std::string windowToolTip(HWND hWnd);

struct SystemMenuItem {
    UINT id = 0;
    std::string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
};
// The system menu as it would open now.
std::vector<SystemMenuItem> systemMenuItems(HWND hWnd);
// The popup of the system menu once it has been opened, or null.
QMenu* systemMenuPopup(HWND hWnd);

// What a tray does with the window's tray icon: a click of the primary
// button, the double-click interval running out after one, the tray's
// context-menu request, and a StatusNotifierItem's "activate".
void trayClick(HWND hWnd);
void trayClickIntervalPassed(HWND hWnd);
void trayContextRequest(HWND hWnd);
void trayActivate(HWND hWnd);

} // namespace pelmar::testing
