// USER's state inside the layer: what a window class is (their table is in
// window_parts.h), windows, the task's queue and timers. One task per
// process, on the one thread that runs the program.
#pragma once

#include "chart_info.h"
#include "door.h"
#include "message_queue.h"
#include "shell_host.h"
#include "user_windows.h"

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QTimer;

namespace pelmar {

class WindowWidget;
class SystemMenu;
class IconPresenter;

// Class names compare without regard to case, as the system's atoms do.
struct ClassNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

// WM_SIZE's wParam.
inline constexpr WPARAM sizeRestored = 0;
inline constexpr WPARAM sizeMinimized = 1;
inline constexpr WPARAM sizeMaximized = 2;

struct Window {
    Window();
    ~Window();

    HWND handle = nullptr;
    WindowProcedure procedure;
    std::shared_ptr<const WindowClass> windowClass; // null for an adopted widget
    DWORD style = 0;
    std::unique_ptr<WindowWidget> ownWidget; // the widget USER made for it
    QPointer<QWidget> adopted;               // or the widget it was given
    ShowState state = ShowState::normal;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    // Restored only because a minimized window could not be seen anywhere.
    bool standsInForIcon = false;
    // Created with CW_USEDEFAULT for its position: the window manager places it.
    bool defaultPosition = false;
    // What is left to paint, in client coordinates: the update region.
    bool invalid = false;
    bool eraseDue = false;
    QRegion invalidRegion;
    HDC paintDc = nullptr; // between BeginPaint and EndPaint
    QRegion paintRegion;   // the update region that paint took over
    std::unique_ptr<SystemMenu> systemMenu;
    std::unique_ptr<IconPresenter> icon;
    QString toolTip; // what ShowToolTip shows over the window, empty for none
    ChartInfo chart; // what its client area shows, for screen readers

    QWidget* widget() const;
};

struct UserState {
    UserState();
    ~UserState();

    std::map<HWND, std::unique_ptr<Window>> windows;
    PostedQueue posted;
    TimerTable timers;
    std::uintptr_t lastHandle = 0x1000;
    // Wakes the loop at the next timer deadline while it waits for Qt events.
    std::unique_ptr<QTimer> wakeTimer;

    // Whether the user was told that a minimized window cannot be seen here.
    bool toldNoMinimizedPlace = false;
};

UserState& userState();
Window* findWindow(HWND hWnd);
// A fresh handle value; handles are never reused within the process, so a
// stale one names nothing rather than some later window.
std::uintptr_t newHandleValue();

// Destroys every window, forgets classes, queue and timers.
void resetUserState();

} // namespace pelmar
