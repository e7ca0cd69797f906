// Window classes and windows: RegisterClass, CreateWindow, DestroyWindow,
// ShowWindow and the window's state as the window system changes it.
#include "device_pixels.h"
#include "icon_presenter.h"
#include "messages.h"
#include "paint.h"
#include "shared_pixels.h"
#include "surface.h"
#include "system_menu.h"
#include "user_module.h"
#include "user_state.h"
#include "window_host.h"
#include "window_parts.h"
#include "window_state.h"
#include "window_widget.h"
#include "x11_events.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace pelmar {

namespace {

// The size placeWidget gives when the caller leaves it open, in Qt's logical pixels: on a screen
// with a pixel ratio of 2 the surface becomes 800 by 600.
constexpr QSize defaultClientSize{400, 300};
// The restored window that stands in for an icon the desktop cannot show:
// small, and large enough for the chart to be read.
constexpr QSize standInClientSize{160, 120};

// The system's own cursors and icons are known by their resource numbers.
template <typename Handle> Handle stockHandle(LPCSTR id) {
    // The pointer only carries a number, so it is converted and never read through.
    return reinterpret_cast<Handle>(reinterpret_cast<std::uintptr_t>(id));
}

bool isArrowCursor(HCURSOR cursor) {
    return cursor == stockHandle<HCURSOR>(IDC_ARROW);
}

// The client area in device pixels: the icon when minimized, else the
// widget at the screen's resolution.
QSize clientSizeFor(const Window& window) {
    // An adopted window has no widget of its own and gets a fixed size here.
    if (window.ownWidget == nullptr) {
        return QSize(32, 32);
    }
    if (window.state == ShowState::minimized) {
        return iconSizeFor(*window.ownWidget);
    }
    return toDevice(*window.ownWidget, window.ownWidget->size());
}

WPARAM sizeKind(ShowState state) {
    switch (state) {
    case ShowState::minimized:
        return sizeMinimized;
    case ShowState::maximized:
        return sizeMaximized;
    default:
        return sizeRestored;
    }
}

LPARAM sizeParameter(QSize size) {
    return MAKELONG(size.width(), size.height());
}

// Sizes the surface for the window's state; true when the client area changed.
bool fitSurface(Window& window) {
    // The size is compared in device pixels, so a widget that moves to a screen of another pixel
    // ratio gets a new surface even though its logical size stays. An unchanged size keeps the
    // surface and what is painted on it; a new surface leaves the whole client area to be painted
    // again.
    const QSize wanted = clientSizeFor(window);
    WindowSurface* surface = findSurface(window.handle);
    if (surface != nullptr && surface->image.size() == wanted) {
        return false;
    }
    createSurface(window.handle, wanted);
    invalidateWindow(window, true);
    return true;
}

// Hands the surface to the display in place, where its pixels are shared
// with it; false where the widget has to show them (Qt copies them into its
// backing store and on to the display).
bool putShared(const QWidget& widget, const WindowSurface& surface) {
    // internalWinId gives 0 while Qt has not made a native window and, unlike winId, does not make
    // one. The tests stand before put, which therefore only runs for a visible widget with a
    // native window and a surface of two sets.
    SharedPixels* shared = sharedPixels();
    const WId native = widget.internalWinId();
    return shared != nullptr && surface.twoSets && native != 0 && widget.isVisible() &&
           shared->put(static_cast<std::uint32_t>(native), surface.image);
}

// The way painted pixels reach the user: CreateWindow installs this as the surface's changed
// callback. It looks the window and surface up by handle, so a call that comes after either is
// gone does nothing. A minimized window's surface goes to its icon; otherwise the pixels are put
// in place or, failing that, update() asks Qt for a paint event, in which the widget draws the
// surface.
void surfaceChanged(HWND hWnd) {
    Window* window = findWindow(hWnd);
    const WindowSurface* surface = findSurface(hWnd);
    if (window == nullptr || surface == nullptr) {
        return;
    }
    if (window->state == ShowState::minimized) {
        window->icon->present(surface->image);
    } else if (window->ownWidget != nullptr) {
        window->icon->tick();
        if (!putShared(*window->ownWidget, *surface)) {
            window->ownWidget->update();
        }
    }
}

// Carries the state over to Qt. The window system may take its time; what
// the program sees follows at once.
void showWidget(Window& window) {
    // Expects window.state to be set already and to have passed stateThatCanBeSeen. A window
    // minimized to the tray is hidden in Qt while its own visible flag stays true, so the widget's
    // visibility does not tell whether the program has hidden the window.
    WindowWidget& widget = *window.ownWidget;
    switch (window.state) {
    case ShowState::minimized:
        if (window.icon->minimizedPlace() == MinimizedPlace::tray) {
            widget.hide();
        } else {
            widget.showMinimized();
        }
        break;
    case ShowState::maximized:
        widget.showMaximized();
        break;
    default:
        widget.showNormal();
        break;
    }
    window.icon->setTrayVisible(true);
}

// Where a minimized window could not be seen at all, it stays restored, small
// when it had never been shown, and the user is told why, once. It stands in
// for the icon until its state is changed otherwise.
ShowState stateThatCanBeSeen(Window& window, ShowState wanted) {
    window.standsInForIcon =
        wanted == ShowState::minimized && window.icon->minimizedPlace() == MinimizedPlace::nowhere;
    if (!window.standsInForIcon) {
        return wanted;
    }
    UserState& state = userState();
    if (!state.toldNoMinimizedPlace) {
        state.toldNoMinimizedPlace = true;
        if (window.icon->windowManagerRuns()) {
            std::fprintf(stderr, "pelmar: this Wayland desktop has no system tray and does not "
                                 "show minimized windows; the window stays restored\n");
        } else {
            std::fprintf(stderr, "pelmar: no window manager runs, so a minimized window cannot "
                                 "be seen; the window stays restored\n");
        }
        std::fflush(stderr);
    }
    // Only a window not on the screen is shrunk to 160 by 120; one the user already sees keeps its
    // size.
    if (!window.ownWidget->isVisible()) {
        window.ownWidget->resize(standInClientSize);
    }
    return ShowState::normal;
}

// Show commands that keep the state return current, so SW_SHOW on a hidden maximized window shows
// it maximized again. An unknown command gives nullopt, which ShowWindow takes as nothing to do.
// SW_HIDE is handled there before this is asked.
std::optional<ShowState> stateForCommand(INT nCmdShow, ShowState current) {
    switch (nCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        return ShowState::minimized;
    case SW_SHOWMAXIMIZED:
        return ShowState::maximized;
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
        return ShowState::normal;
    case SW_SHOW:
    case SW_SHOWNA:
        return current;
    default:
        return std::nullopt;
    }
}

// Builds the window and all it owns, but does not enter it in the table: until CreateWindow does,
// findWindow does not know the handle. Returns null when the widget maker has no widget to give,
// and nothing is left to undo then.
std::unique_ptr<Window> makeWindow(std::shared_ptr<const WindowClass> windowClass, LPCSTR title,
                                   DWORD style) {
    auto window = std::make_unique<Window>();
    window->handle = reinterpret_cast<HWND>(newHandleValue());
    // Read before windowClass is moved from below.
    WNDPROC procedure = windowClass->procedure;
    window->procedure = procedure;
    window->windowClass = std::move(windowClass);
    window->style = style;
    // With both style bits set, minimized wins.
    window->state = (style & WS_MINIMIZE)   ? ShowState::minimized
                    : (style & WS_MAXIMIZE) ? ShowState::maximized
                                            : ShowState::normal;
    window->enabled = !(style & WS_DISABLED);
    window->ownWidget = widgetMaker().make(window->handle);
    if (window->ownWidget == nullptr) {
        return nullptr;
    }
    WindowWidget& widget = *window->ownWidget;
    widget.setWindowTitle(QString::fromLocal8Bit(title != nullptr ? title : ""));
    widget.setEnabled(window->enabled);
    if (isArrowCursor(window->windowClass->cursor)) {
        widget.setCursor(Qt::ArrowCursor);
    }
    // The presenter gets the widget by reference, so the widget has to be made first. It reaches
    // the window itself through a host that knows only the handle.
    window->icon = std::make_unique<IconPresenter>(makeShellHost(window->handle), widget);
    return window;
}

// A disabled window runs no command: what the user did to it before is
// dropped, and its open menu closed, so that nothing chosen there arrives
// while a modal dialog holds it.
void refuseInput(Window& window) {
    userState().posted.forgetInput(window.handle);
    if (window.systemMenu != nullptr) {
        window.systemMenu->closePopup();
    }
}

// What the system menu offers changed: the tray's copy of it follows.
void systemMenuChanged(HWND hWnd) {
    // Adopted windows have no icon presenter, and EnableWindow calls this for them too.
    const Window* window = findWindow(hWnd);
    if (window != nullptr && window->icon != nullptr) {
        window->icon->windowStateChanged();
    }
}

// What the X server shows of our windows is followed from the first window on.
void watchWindowsShown() {
    // The flag outlives resetUserState, so the callback is registered once per process. It holds
    // no window, only passes on the native id, and therefore stays valid when every window is
    // gone.
    static bool watching = false;
    if (!watching) {
        watching = true;
        watchShownWindows([](std::uint32_t nativeId) { windowSystemShowed(nativeId); });
    }
}

// A width of CW_USEDEFAULT, or a width or height that is not positive, replaces both measures: 640
// by 0 becomes 400 by 300. With x at CW_USEDEFAULT y is ignored too, and the widget is left
// unmoved.
void placeWidget(QWidget& widget, INT x, INT y, INT nWidth, INT nHeight) {
    if (nWidth != CW_USEDEFAULT && nWidth > 0 && nHeight > 0) {
        widget.resize(nWidth, nHeight);
    } else {
        widget.resize(defaultClientSize);
    }
    if (x != CW_USEDEFAULT) {
        widget.move(x, y);
    }
}

} // namespace

// Orders class names without regard to case: "Chart" and "CHART" are neither less than the other,
// so the map takes them for one key. The casts are needed because tolower is undefined for a
// negative char.
bool ClassNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char l, char r) {
        return std::tolower(static_cast<unsigned char>(l)) <
               std::tolower(static_cast<unsigned char>(r));
    });
}

// Constructors and destructors are defined in this file because its includes make the widget,
// presenter and menu types complete, which deleting them through their owning pointers requires.
Window::Window() = default;
Window::~Window() = default;

// A window has either a widget it owns or one it adopted and does not own. The result can be null,
// so callers test it.
QWidget* Window::widget() const {
    if (ownWidget != nullptr) {
        return ownWidget.get();
    }
    return adopted.data();
}

UserState::UserState() = default;
UserState::~UserState() = default;

// The first call made while a Qt application exists registers the cleanup; earlier calls just
// return the state. Qt runs the routine when the application object is destroyed.
UserState& userState() {
    static UserState state;
    static bool cleanupRegistered = false;
    if (!cleanupRegistered && QCoreApplication::instance() != nullptr) {
        // Widgets and timers must go while Qt is still there.
        qAddPostRoutine(resetUserState);
        cleanupRegistered = true;
    }
    return state;
}

// The table owns the window, and the pointer is good only while the entry stays. Sending a message
// can run DestroyWindow in the window procedure, so look the handle up again afterwards instead of
// keeping the pointer.
Window* findWindow(HWND hWnd) {
    auto& windows = userState().windows;
    auto found = windows.find(hWnd);
    return found == windows.end() ? nullptr : found->second.get();
}

// resetUserState leaves lastHandle alone, so a handle kept from before a reset does not come to
// name a new window.
std::uintptr_t newHandleValue() {
    return ++userState().lastHandle;
}

void resetUserState() {
    UserState& state = userState();
    // Destroying a widget may call back into the table: take the windows out first.
    auto windows = std::move(state.windows);
    // A moved-from map is valid but its content is unspecified, hence the clear.
    state.windows.clear();
    // The surfaces go first, then the windows with their widgets. This path sends no WM_DESTROY:
    // the window procedures do not hear of it.
    for (auto& [handle, window] : windows) {
        destroySurface(handle);
    }
    windows.clear();
    classTable().clear();
    state.posted.clear();
    state.timers.clear();
    state.wakeTimer.reset();
    state.toldNoMinimizedPlace = false;
}

// Sets the state the program or the user asked for and, where the client area changed size, sends
// WM_SIZE at once. The state passed in may not be the one that results: minimized becomes normal
// where a minimized window could not be seen.
void showWindowState(HWND hWnd, ShowState state) {
    Window* window = findWindow(hWnd);
    if (window == nullptr || window->ownWidget == nullptr) {
        return;
    }
    // A window manager may have come or gone since the last state was shown.
    window->icon->windowManagerMayHaveChanged();
    state = stateThatCanBeSeen(*window, state);
    // Stored before showWidget runs: Qt reports the change back through changeEvent, and
    // windowSystemChangedState drops the report because the state already matches.
    window->state = state;
    window->visible = true;
    const bool resized = fitSurface(*window);
    // Taken before showWidget, which may resize the widget, so that WM_SIZE names the size the
    // surface was just fitted to. A later resize is reported by windowSystemResized.
    const QSize size = clientSizeFor(*window);
    showWidget(*window);
    window->icon->windowStateChanged();
    // Sent last, as the window procedure may destroy the window; nothing touches it after this.
    if (resized) {
        sendToWindow(hWnd, WM_SIZE, sizeKind(state), sizeParameter(size));
    }
}

// A state equal to the current one is usually the echo of our own change and is dropped, as are
// reports about hidden windows.
void windowSystemChangedState(HWND hWnd, ShowState state) {
    Window* window = findWindow(hWnd);
    if (window == nullptr || window->state == state || !window->visible) {
        return;
    }
    window->standsInForIcon = false;
    window->state = state;
    fitSurface(*window);
    window->icon->windowStateChanged();
    // Posted even if the surface kept its size, because the state is news in itself. If the new
    // size only comes with a later resize event, windowSystemResized posts a second WM_SIZE.
    postToQueue(hWnd, WM_SIZE, sizeKind(state), sizeParameter(clientSizeFor(*window)));
}

void windowSystemShowed(std::uint32_t nativeId) {
    // An id that belongs to none of our windows leaves hWnd null, and the lookup below then ends
    // the call.
    HWND hWnd = nullptr;
    for (const auto& [handle, window] : userState().windows) {
        if (window->ownWidget != nullptr && window->ownWidget->internalWinId() == nativeId) {
            hWnd = handle;
        }
    }
    Window* window = findWindow(hWnd);
    if (window == nullptr || !window->visible || window->state != ShowState::minimized) {
        return;
    }
    // Shown while minimized: no window manager keeps it iconic now, so none
    // will show its icon when it is minimized next either.
    window->icon->windowManagerMayHaveChanged();
    WindowWidget& widget = *window->ownWidget;
    // Done before Qt is told: the change event that setWindowState causes then finds the state
    // already normal and is dropped. If Qt still had the window as maximized beneath the minimized
    // flag, that event reports maximized and the state moves on to it.
    windowSystemChangedState(hWnd, ShowState::normal);
    // Qt is told too, so that it does not still take the window for iconic.
    widget.setWindowState(widget.windowState() & ~Qt::WindowMinimized);
}

void minimizedPlaceChanged(HWND hWnd) {
    Window* window = findWindow(hWnd);
    if (window == nullptr || window->ownWidget == nullptr || !window->visible) {
        return;
    }
    const bool lost = window->state == ShowState::minimized &&
                      window->icon->minimizedPlace() == MinimizedPlace::nowhere;
    const bool found =
        window->standsInForIcon && window->icon->minimizedPlace() != MinimizedPlace::nowhere;
    if (!lost && !found) {
        return;
    }
    // As any change the window system makes: the program hears of it from the queue.
    window->state = stateThatCanBeSeen(*window, ShowState::minimized);
    fitSurface(*window);
    showWidget(*window);
    postToQueue(hWnd, WM_SIZE, sizeKind(window->state), sizeParameter(clientSizeFor(*window)));
}

// The size passed in is not used: fitSurface reads it from the widget in device pixels. A
// minimized window is skipped because its surface has the icon's size, not the widget's.
void windowSystemResized(HWND hWnd, QSize /*clientSize*/) {
    Window* window = findWindow(hWnd);
    if (window == nullptr || window->state == ShowState::minimized) {
        return;
    }
    if (fitSurface(*window)) {
        postToQueue(hWnd, WM_SIZE, sizeKind(window->state), sizeParameter(clientSizeFor(*window)));
    }
}

void windowSystemExposed(HWND hWnd, const QRegion& part) {
    Window* window = findWindow(hWnd);
    // While the window is minimized its surface holds the icon, to which the widget's coordinates
    // do not apply.
    if (window != nullptr && window->visible && window->state != ShowState::minimized) {
        invalidateWindowPart(*window, part, true);
    }
}

void endTask() {
    resetUserState();
}

QWidget* widgetOfWindow(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window == nullptr ? nullptr : window->widget();
}

HWND windowOfWidget(const QWidget* widget) {
    // Without this test, null would match a window whose widget() is null.
    if (widget == nullptr) {
        return nullptr;
    }
    for (const auto& [handle, window] : userState().windows) {
        if (window->widget() == widget) {
            return handle;
        }
    }
    return nullptr;
}

// Gives a widget made elsewhere a handle and a procedure, so that messages can reach it. The
// widget stays its owner's. The window gets no surface, icon presenter or class here and no
// WM_CREATE is sent. A widget that already has a window is refused with null.
HWND adoptWidget(QWidget* widget, WindowProcedure procedure) {
    if (widget == nullptr || windowOfWidget(widget) != nullptr) {
        return nullptr;
    }
    auto window = std::make_unique<Window>();
    const HWND handle = reinterpret_cast<HWND>(newHandleValue());
    window->handle = handle;
    window->procedure = std::move(procedure);
    window->adopted = widget;
    window->visible = widget->isVisible();
    window->enabled = widget->isEnabled();
    // Captures the handle and not the window: if DestroyWindow has removed the window before the
    // widget dies, the call finds nothing and returns.
    QObject::connect(widget, &QObject::destroyed, [handle] { releaseAdoptedWidget(handle); });
    userState().windows.emplace(handle, std::move(window));
    return handle;
}

void releaseAdoptedWidget(HWND hWnd) {
    Window* window = findWindow(hWnd);
    // Windows with a widget of their own end through DestroyWindow instead. For an adopted one,
    // waiting messages and timers are dropped together with the entry, and no WM_DESTROY is sent.
    if (window == nullptr || window->ownWidget != nullptr) {
        return;
    }
    userState().posted.forgetWindow(hWnd);
    userState().timers.forgetWindow(hWnd);
    userState().windows.erase(hWnd);
}

namespace {

// The class table kept in memory: it always has room.
class SystemClassTable final : public ClassTable {
public:
    ATOM add(std::shared_ptr<WindowClass> windowClass) override {
        // The map compares with ClassNameLess, so a name that differs only in case counts as
        // taken.
        if (classes_.contains(windowClass->name)) {
            return 0;
        }
        // The first class gets 0xC001. clear() does not set the counter back, so a class
        // registered later does not repeat an earlier atom.
        windowClass->atom = ++lastAtom_;
        // The atom and the name are copied out first, because windowClass is moved into the map.
        const ATOM atom = windowClass->atom;
        std::string name = windowClass->name;
        classes_.emplace(std::move(name), std::move(windowClass));
        return atom;
    }
    // The caller shares ownership. A window keeps its class that way, and the class lives on after
    // clear() for as long as the window does.
    std::shared_ptr<const WindowClass> find(const std::string& name) const override {
        const auto found = classes_.find(name);
        return found != classes_.end() ? found->second : nullptr;
    }
    void clear() override { classes_.clear(); }

private:
    std::map<std::string, std::shared_ptr<const WindowClass>, ClassNameLess> classes_;
    ATOM lastAtom_ = 0xC000;
};

class SystemWidgetMaker final : public WidgetMaker {
public:
    std::unique_ptr<WindowWidget> make(HWND hWnd) override {
        return std::make_unique<WindowWidget>(hWnd);
    }
};

// Returns the slot itself, not the part, so that replaceClassTable can exchange what it holds.
// Being a local static, it is filled at first use.
std::unique_ptr<ClassTable>& classTableInUse() {
    static std::unique_ptr<ClassTable> inUse = std::make_unique<SystemClassTable>();
    return inUse;
}

std::unique_ptr<WidgetMaker>& widgetMakerInUse() {
    static std::unique_ptr<WidgetMaker> inUse = std::make_unique<SystemWidgetMaker>();
    return inUse;
}

} // namespace

ClassTable& classTable() {
    return *classTableInUse();
}

WidgetMaker& widgetMaker() {
    return *widgetMakerInUse();
}

// Classes entered earlier stay in the table that is handed back; the new one knows only its own. A
// reference got from classTable() before the exchange still names the old table and ends with it.
std::unique_ptr<ClassTable> replaceClassTable(std::unique_ptr<ClassTable> part) {
    return std::exchange(classTableInUse(), std::move(part));
}

std::unique_ptr<WidgetMaker> replaceWidgetMaker(std::unique_ptr<WidgetMaker> part) {
    return std::exchange(widgetMakerInUse(), std::move(part));
}

} // namespace pelmar

using namespace pelmar;

ATOM WINAPI RegisterClass(const WNDCLASS* lpWndClass) {
    return atTheDoor(ATOM{0}, [&]() -> ATOM {
        if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr ||
            lpWndClass->lpszClassName[0] == '\0' || lpWndClass->lpfnWndProc == nullptr ||
            IS_INTRESOURCE(lpWndClass->lpszClassName)) {
            return 0;
        }
        if (!procedureIsExported(lpWndClass->lpfnWndProc)) {
            return 0;
        }
        auto windowClass = std::make_shared<WindowClass>();
        windowClass->name = lpWndClass->lpszClassName;
        windowClass->style = lpWndClass->style;
        windowClass->procedure = lpWndClass->lpfnWndProc;
        windowClass->instance = lpWndClass->hInstance;
        windowClass->icon = lpWndClass->hIcon;
        windowClass->cursor = lpWndClass->hCursor;
        windowClass->background = lpWndClass->hbrBackground;
        // A refusal by the table, 0, goes to the caller unchanged.
        return classTable().add(std::move(windowClass));
    });
}

// Makes the window, enters it in the table, gives it a surface, and only then sends WM_CREATE and
// WM_SIZE, so the procedure can already use the handle and paint. Each message may destroy the
// window, so its existence is checked anew before a handle is returned.
HWND WINAPI CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, INT x, INT y,
                         INT nWidth, INT nHeight, HWND hWndParent, HMENU hMenu,
                         HINSTANCE /*hInstance*/, LPVOID /*lpParam*/) {
    return atTheDoor(HWND{nullptr}, [&]() -> HWND {
        UserState& state = userState();
        // Top-level windows only, and no menu bars: nothing here asks for more.
        if (lpClassName == nullptr || IS_INTRESOURCE(lpClassName) || (dwStyle & WS_CHILD) ||
            hWndParent != nullptr || hMenu != nullptr ||
            qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            return nullptr;
        }
        std::shared_ptr<const WindowClass> windowClass = classTable().find(lpClassName);
        if (windowClass == nullptr) {
            return nullptr;
        }
        watchWindowsShown();
        std::unique_ptr<Window> created = makeWindow(std::move(windowClass), lpWindowName, dwStyle);
        if (created == nullptr) {
            return nullptr;
        }
        const HWND hWnd = created->handle;
        placeWidget(*created->ownWidget, x, y, nWidth, nHeight);
        // WindowWidget::event reads this when the native window is created, to place a window for
        // which no position was asked.
        created->defaultPosition = x == CW_USEDEFAULT;
        // Stays valid after the move below: only the owning pointer moves into the table, not the
        // window.
        Window& window = *created;
        state.windows.emplace(hWnd, std::move(created));
        // Both callbacks are set before createSurface, so they are in place for the very first
        // image. changed holds the handle rather than the window and thus outlives it without
        // harm.
        WindowSurface& surface = surfaceRecord(hWnd);
        surface.changed = [hWnd] { surfaceChanged(hWnd); };
        if (SharedPixels* shared = sharedPixels()) {
            surface.allocate = [shared](QSize size) { return shared->allocate(size); };
        }
        createSurface(hWnd, clientSizeFor(window));
        invalidateWindow(window, true);

        // With -1 the procedure refuses the window. It is then destroyed in the usual way, so the
        // procedure still gets WM_DESTROY and WM_NCDESTROY.
        if (sendToWindow(hWnd, WM_CREATE, 0, 0) == -1) {
            DestroyWindow(hWnd);
            return nullptr;
        }
        Window* alive = findWindow(hWnd);
        if (alive == nullptr) {
            return nullptr;
        }
        // Read after WM_CREATE, since the procedure may have called ShowWindow there.
        const ShowState initial = alive->state;
        // Sent even if the window is not shown yet. Showing it adds another WM_SIZE only if the
        // surface changes: a visible window created minimized where no icon can be seen first
        // hears sizeMinimized with the icon's size, then sizeRestored with 160 by 120 at a pixel
        // ratio of 1.
        sendToWindow(hWnd, WM_SIZE, sizeKind(initial), sizeParameter(clientSizeFor(*alive)));
        if (dwStyle & WS_VISIBLE) {
            showWindowState(hWnd, initial);
        }
        return IsWindow(hWnd) ? hWnd : nullptr;
    });
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        Window* window = findWindow(hWnd);
        if (window == nullptr) {
            return FALSE;
        }
        // A procedure that calls DestroyWindow again while handling WM_DESTROY gets TRUE, and the
        // messages are not sent twice.
        if (window->destroying) {
            return TRUE;
        }
        window->destroying = true;
        // An adopted widget belongs to someone else and is left as it is.
        if (window->ownWidget != nullptr) {
            window->ownWidget->hide();
        }
        // The window is still in the table during both messages, so the procedure can go on using
        // its handle.
        sendToWindow(hWnd, WM_DESTROY, 0, 0);
        sendToWindow(hWnd, WM_NCDESTROY, 0, 0);
        UserState& state = userState();
        // Done after the messages, so that whatever the procedure posted or started while handling
        // them is dropped too.
        state.posted.forgetWindow(hWnd);
        state.timers.forgetWindow(hWnd);
        // Looked up again, because the procedure may have emptied the table, for example through
        // endTask; the earlier window pointer is not used past the messages.
        auto found = state.windows.find(hWnd);
        if (found != state.windows.end()) {
            // Out of the table first, so that nothing finds it half-destroyed.
            std::unique_ptr<Window> gone = std::move(found->second);
            state.windows.erase(found);
            destroySurface(hWnd);
            gone.reset();
        }
        return TRUE;
    });
}

BOOL WINAPI ShowWindow(HWND hWnd, INT nCmdShow) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        Window* window = findWindow(hWnd);
        if (window == nullptr) {
            return FALSE;
        }
        const BOOL wasVisible = window->visible ? TRUE : FALSE;
        // For an adopted window every command but SW_HIDE simply shows the widget; minimized and
        // maximized are not carried over to it.
        if (window->ownWidget == nullptr) {
            if (QWidget* widget = window->widget()) {
                widget->setVisible(nCmdShow != SW_HIDE);
                window->visible = nCmdShow != SW_HIDE;
            }
            return wasVisible;
        }
        // The state is kept, so a later SW_SHOW brings the window back as it was.
        if (nCmdShow == SW_HIDE) {
            window->visible = false;
            window->ownWidget->hide();
            window->icon->setTrayVisible(false);
            return wasVisible;
        }
        const std::optional<ShowState> state = stateForCommand(nCmdShow, window->state);
        if (state) {
            showWindowState(hWnd, *state);
        }
        return wasVisible;
    });
}

void WINAPI BringWindowToTop(HWND hWnd) {
    atTheDoor([&] {
        const Window* window = findWindow(hWnd);
        if (window == nullptr || window->ownWidget == nullptr || !window->visible) {
            return;
        }
        if (QWidget* widget = window->widget()) {
            widget->raise();
            widget->activateWindow();
        }
    });
}

// A window that stands in for its icon has the state normal, so this returns FALSE for it although
// minimizing was asked for.
BOOL WINAPI IsIconic(HWND hWnd) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        const Window* window = findWindow(hWnd);
        return window != nullptr && window->state == ShowState::minimized ? TRUE : FALSE;
    });
}

BOOL WINAPI IsWindow(HWND hWnd) {
    return atTheDoor(BOOL{FALSE},
                     [&]() -> BOOL { return findWindow(hWnd) != nullptr ? TRUE : FALSE; });
}

// Returns whether the window was disabled before the call. Disabling an enabled window returns
// FALSE and sends WM_ENABLE; doing it again returns TRUE and sends nothing.
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        Window* window = findWindow(hWnd);
        if (window == nullptr) {
            return FALSE;
        }
        const bool wasDisabled = !window->enabled;
        const bool enable = bEnable != FALSE;
        if (window->enabled != enable) {
            window->enabled = enable;
            if (QWidget* widget = window->widget()) {
                widget->setEnabled(enable);
            }
            // Before WM_ENABLE goes out, so that the procedure does not find old input still
            // waiting. The message itself comes last because it may destroy the window.
            if (!enable) {
                refuseInput(*window);
            }
            systemMenuChanged(hWnd);
            sendToWindow(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        }
        return wasDisabled ? TRUE : FALSE;
    });
}

HCURSOR WINAPI LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
    return atTheDoor(HCURSOR{nullptr}, [&]() -> HCURSOR {
        // The system's own cursors only; the arrow is the one there is.
        if (hInstance == nullptr && lpCursorName == IDC_ARROW) {
            // The handle is the resource number itself, with nothing behind it to free. makeWindow
            // recognizes it by that value through isArrowCursor.
            return stockHandle<HCURSOR>(IDC_ARROW);
        }
        return nullptr;
    });
}

HICON WINAPI LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName) {
    return atTheDoor(HICON{nullptr}, [&]() -> HICON {
        if (hInstance == nullptr && lpIconName == IDI_APPLICATION) {
            return stockHandle<HICON>(IDI_APPLICATION);
        }
        return nullptr;
    });
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
    return atTheDoor(HMENU{nullptr}, [&]() -> HMENU {
        Window* window = findWindow(hWnd);
        if (window == nullptr || window->ownWidget == nullptr || !(window->style & WS_SYSMENU)) {
            return nullptr;
        }
        // Made at the first request and owned by the window, so later calls return the same menu
        // and its handle ends with the window.
        if (window->systemMenu == nullptr) {
            window->systemMenu = std::make_unique<SystemMenu>(hWnd);
        }
        // Reverting returns null, not the handle; to go on with the menu, the program calls again
        // with bRevert FALSE.
        if (bRevert) {
            window->systemMenu->revert();
            systemMenuChanged(hWnd);
            return nullptr;
        }
        return window->systemMenu->handle();
    });
}

BOOL WINAPI CheckMenuItem(HMENU hMenu, UINT wIDCheckItem, UINT wCheck) {
    return atTheDoor(BOOL{-1}, [&]() -> BOOL {
        SystemMenu* menu = findSystemMenu(hMenu);
        if (menu == nullptr) {
            return -1;
        }
        // A result of 0 or more is the item's earlier check state. A negative one is returned as
        // it is, and the tray's copy is left alone because nothing changed.
        const int before = menu->check(wIDCheckItem, wCheck);
        if (before >= 0) {
            systemMenuChanged(menu->owner());
        }
        return static_cast<BOOL>(before);
    });
}

BOOL WINAPI AppendMenu(HMENU hMenu, UINT wFlags, UINT wIDNewItem, LPCSTR lpNewItem) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        SystemMenu* menu = findSystemMenu(hMenu);
        if (menu == nullptr || !menu->append(wFlags, wIDNewItem, lpNewItem)) {
            return FALSE;
        }
        systemMenuChanged(menu->owner());
        return TRUE;
    });
}
