// The message loop: GetMessage and the rest of the queue's operations,
// timers, and the default window procedure.
#include "messages.h"

#include "device_pixels.h"
#include "drive_letters.h"
#include "readings.h"
#include "session_end.h"
#include "surface.h"
#include "system_menu.h"
#include "user_state.h"
#include "waiting.h"
#include "window_parts.h"
#include "window_state.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <memory>
#include <utility>

namespace pelmar {

namespace {

std::uint64_t now() {
    return readings().monotonicMilliseconds();
}

MSG stamped(MSG msg) {
    msg.time = GetTickCount();
    return msg;
}

// Objects Qt deletes later are deleted only on request outside exec().
void deleteWhatQtDeletesLater() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Lets Qt deliver what has arrived, so that input becomes posted messages.
void deliverQtEvents() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QTimer& wakeTimer() {
    UserState& state = userState();
    if (state.wakeTimer == nullptr) {
        state.wakeTimer = std::make_unique<QTimer>();
        state.wakeTimer->setSingleShot(true);
        state.wakeTimer->setTimerType(Qt::PreciseTimer);
    }
    return *state.wakeTimer;
}

// Sleeps until an event arrives or the deadline passes; false when nothing
// could ever arrive.
bool waitForWork(std::optional<std::uint64_t> deadline) {
    if (deadline && readings().skipIdleTimeTo(*deadline)) {
        // Only a timer was left, and the clock moved on to it; what Qt
        // has meanwhile is delivered as a wait would.
        deliverQtEvents();
        return true;
    }
    std::optional<std::chrono::milliseconds> wait;
    if (deadline) {
        const std::uint64_t start = now();
        wait = std::chrono::milliseconds(*deadline > start ? *deadline - start : 0);
    }
    return waitForEvents(wait, QEventLoop::AllEvents, wakeTimer());
}

std::optional<MSG> paintMessage(const MessageFilter& filter) {
    for (const auto& [handle, window] : userState().windows) {
        if (window->invalid && window->visible && filter.accepts(handle, WM_PAINT)) {
            MSG msg{};
            msg.hwnd = handle;
            msg.message = WM_PAINT;
            return msg;
        }
    }
    return std::nullopt;
}

MSG quitMessage(INT exitCode) {
    MSG msg{};
    msg.message = WM_QUIT;
    msg.wParam = static_cast<WPARAM>(exitCode);
    return msg;
}

// The documented order: posted messages, then the quit request, then paint,
// then timers. Quit comes before paint and timers so that a busy timer cannot
// keep the task from ending.
std::optional<MSG> nextMessage(const MessageFilter& filter) {
    UserState& state = userState();
    state.timers.expire(now());
    if (auto msg = state.posted.take(filter)) {
        return msg;
    }
    if (auto exitCode = state.posted.takeQuit()) {
        return stamped(quitMessage(*exitCode));
    }
    if (auto msg = paintMessage(filter)) {
        return stamped(*msg);
    }
    if (auto msg = state.timers.takeDue(filter)) {
        return stamped(*msg);
    }
    return std::nullopt;
}

// Whether GetMessage has a message to return now, ahead of which Qt's
// input that has arrived must be posted. With none, the wait that follows
// delivers that input itself, and the loop makes one round of Qt's events
// a tick instead of two.
bool messageWaiting(const MessageFilter& filter) {
    const UserState& state = userState();
    return !state.posted.empty() || state.posted.quitRequested() || state.timers.anyDue(now()) ||
           paintMessage(filter).has_value();
}

void openSystemMenuAtWindow(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    QWidget* widget = window != nullptr ? window->widget() : nullptr;
    if (widget == nullptr) {
        return;
    }
    const bool onScreen = window->state != ShowState::minimized && widget->isVisible();
    openSystemMenu(hWnd, onScreen ? widget->mapToGlobal(QPoint(0, 0)) : QCursor::pos());
}

LRESULT systemCommand(HWND hWnd, WPARAM command, LPARAM lParam) {
    Window* window = findWindow(hWnd);
    QWindow* native = window != nullptr && window->widget() != nullptr
                          ? window->widget()->windowHandle()
                          : nullptr;
    switch (command & 0xFFF0) {
    case SC_RESTORE:
        showWindowState(hWnd, ShowState::normal);
        break;
    case SC_MINIMIZE:
        showWindowState(hWnd, ShowState::minimized);
        break;
    case SC_MAXIMIZE:
        showWindowState(hWnd, ShowState::maximized);
        break;
    case SC_CLOSE:
        sendToWindow(hWnd, WM_CLOSE, 0, 0);
        break;
    case SC_MOVE:
        if (native != nullptr) {
            native->startSystemMove();
        }
        break;
    case SC_SIZE:
        if (native != nullptr) {
            native->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        }
        break;
    case SC_KEYMENU:
        // Alt+Space, or Alt alone; with no menu bar, other letters open nothing.
        if (lParam == VK_SPACE || lParam == 0) {
            openSystemMenuAtWindow(hWnd);
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT eraseBackground(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    if (window == nullptr || window->windowClass == nullptr ||
        window->windowClass->background == nullptr) {
        return 0;
    }
    // The 16-bit wParam cannot carry a device context of this platform: the
    // background goes through the DC of the paint under way, or a DC of its own.
    HDC hdc = window->paintDc;
    const bool ownDc = hdc == nullptr;
    if (ownDc) {
        hdc = GetDC(hWnd);
    }
    if (hdc == nullptr) {
        return 0;
    }
    // Within a paint only its update region is erased, as the system erases
    // only what needs painting: the rest keeps its pixels. Outside a paint,
    // the whole client area.
    QRegion erased = window->paintRegion;
    if (ownDc) {
        RECT rc{};
        GetClientRect(hWnd, &rc);
        erased = QRegion(0, 0, rc.right, rc.bottom);
    }
    HGDIOBJ previous = SelectObject(hdc, window->windowClass->background);
    for (const QRect& part : erased) {
        PatBlt(hdc, part.x(), part.y(), part.width(), part.height(), PATCOPY);
    }
    if (previous != nullptr) {
        SelectObject(hdc, previous);
    }
    if (ownDc) {
        ReleaseDC(hWnd, hdc);
    }
    return 1;
}

void contextClick(HWND hWnd, LPARAM lParam) {
    const Window* window = findWindow(hWnd);
    QWidget* widget = window != nullptr ? window->widget() : nullptr;
    if (widget != nullptr) {
        const QPoint at(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
        openSystemMenu(hWnd, widget->mapToGlobal(logicalPoint(*widget, at)));
    }
}

LRESULT handleByDefault(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam) {
    switch (wMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return eraseBackground(hWnd);
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        return systemCommand(hWnd, wParam, lParam);
    case WM_RBUTTONUP:
        contextClick(hWnd, lParam);
        return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

} // namespace

LRESULT sendToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* window = findWindow(hWnd);
    if (window == nullptr || !window->procedure) {
        return 0;
    }
    // The procedure may destroy the window, and the window its procedure.
    const WindowProcedure procedure = window->procedure;
    return procedure(hWnd, message, wParam, lParam);
}

namespace {

MSG postedMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return stamped(msg);
}

} // namespace

bool postToQueue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && findWindow(hWnd) == nullptr) {
        return false;
    }
    userState().posted.post(postedMessage(hWnd, message, wParam, lParam));
    return true;
}

bool postInputToQueue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* window = findWindow(hWnd);
    if (window == nullptr || !window->enabled) {
        return false;
    }
    userState().posted.postInput(postedMessage(hWnd, message, wParam, lParam));
    return true;
}

bool postLatestToQueue(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (findWindow(hWnd) == nullptr) {
        return false;
    }
    userState().posted.postLatest(postedMessage(hWnd, message, wParam, lParam));
    return true;
}

namespace {

class SystemDefaultProcedure final : public DefaultProcedure {
public:
    LRESULT handle(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        return handleByDefault(hWnd, message, wParam, lParam);
    }
};

std::unique_ptr<DefaultProcedure>& defaultProcedureInUse() {
    static std::unique_ptr<DefaultProcedure> inUse = std::make_unique<SystemDefaultProcedure>();
    return inUse;
}

} // namespace

DefaultProcedure& defaultProcedure() {
    return *defaultProcedureInUse();
}

std::unique_ptr<DefaultProcedure> replaceDefaultProcedure(std::unique_ptr<DefaultProcedure> part) {
    return std::exchange(defaultProcedureInUse(), std::move(part));
}

} // namespace pelmar

using namespace pelmar;

BOOL WINAPI GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        if (lpMsg == nullptr) {
            return FALSE;
        }
        const MessageFilter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
        // Whether the loop just woke: the wait has delivered what woke it,
        // so a second pass over Qt's events at once would find nothing.
        bool woke = false;
        for (;;) {
            // A filter naming no window could wait for nothing but the quit.
            if (hWnd != nullptr && findWindow(hWnd) == nullptr &&
                !userState().posted.quitRequested()) {
                *lpMsg = quitMessage(-1);
                return FALSE;
            }
            deleteWhatQtDeletesLater();
            if (!std::exchange(woke, false) && messageWaiting(filter)) {
                deliverQtEvents();
            }
            endSessionIfAsked();
            if (std::optional<MSG> msg = nextMessage(filter)) {
                *lpMsg = *msg;
                return msg->message == WM_QUIT ? FALSE : TRUE;
            }
            if (!waitForWork(userState().timers.nextDeadline())) {
                *lpMsg = quitMessage(-1);
                return FALSE;
            }
            woke = true;
        }
    });
}

BOOL WINAPI TranslateMessage(const MSG* /*lpMsg*/) {
    // Key strokes reach the program's windows only as system commands, so
    // there are no characters to make.
    return FALSE;
}

LONG WINAPI DispatchMessage(const MSG* lpMsg) {
    return atTheDoor(LONG{0}, [&]() -> LONG {
        if (lpMsg == nullptr) {
            return 0;
        }
        // Whatever this message's handling asks about the drives shares
        // one look at SYSTEM.INI.
        dos::nextTurn();
        if (lpMsg->message == WM_TIMER) {
            const TimerTable::Timer* timer = userState().timers.find(lpMsg->hwnd, lpMsg->wParam);
            if (timer != nullptr && timer->callback != nullptr) {
                FARPROC callback = timer->callback;
                callback(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, static_cast<LPARAM>(lpMsg->time));
                return 0;
            }
        }
        if (lpMsg->hwnd == nullptr) {
            return 0;
        }
        return sendToWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    });
}

BOOL WINAPI PostMessage(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        return postToQueue(hWnd, wMsg, wParam, lParam) ? TRUE : FALSE;
    });
}

LRESULT WINAPI SendMessage(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam) {
    return atTheDoor(LRESULT{0},
                     [&]() -> LRESULT { return sendToWindow(hWnd, wMsg, wParam, lParam); });
}

void WINAPI PostQuitMessage(INT nExitCode) {
    atTheDoor([&] { userState().posted.requestQuit(nExitCode); });
}

LRESULT WINAPI DefWindowProc(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam) {
    return atTheDoor(LRESULT{0}, [&]() -> LRESULT {
        if (findWindow(hWnd) == nullptr) {
            return 0;
        }
        return defaultProcedure().handle(hWnd, wMsg, wParam, lParam);
    });
}

UINT WINAPI SetTimer(HWND hWnd, UINT nIDEvent, UINT wElapse, FARPROC lpTimerFunc) {
    return atTheDoor(UINT{0}, [&]() -> UINT {
        if (hWnd != nullptr && findWindow(hWnd) == nullptr) {
            return 0;
        }
        const UINT id = userState().timers.set(hWnd, nIDEvent, wElapse, lpTimerFunc, now());
        return id != 0 ? id : 1;
    });
}

BOOL WINAPI KillTimer(HWND hWnd, UINT nIDEvent) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        return userState().timers.kill(hWnd, nIDEvent) ? TRUE : FALSE;
    });
}
