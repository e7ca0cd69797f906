#include "session_end.h"

#include "messages.h"
#include "unique_fd.h"
#include "user_state.h"
#include "x11_events.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace pelmar {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes to and the event loop reads: made once, kept
// for the life of the process.
struct SignalPipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

SignalPipe& signalPipe() {
    static SignalPipe pipe;
    return pipe;
}

// The write end as the handler uses it: a plain int read from memory, set
// before the handler is installed.
volatile int signalWriteEnd = -1;

volatile std::sig_atomic_t signalled = 0;
bool endAsked = false;

// Only what is safe in a handler: a byte into the pipe, or for a second
// signal, that signal again with its default action.
void onEndSignal(int signal) {
    if (signalled != 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        return;
    }
    signalled = signal;
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void drainPipe(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

bool isMainWindow(const Window& window) {
    return window.windowClass != nullptr && (window.style & WS_CHILD) == 0 && !window.destroying;
}

// Native windows of main windows that another client destroyed (xdotool
// windowclose, a window manager's kill): their windows are destroyed at the
// next GetMessage, so the program does not run on without a window.
std::vector<WId> destroyedOutside;

void destroyWindowsDestroyedOutside() {
    if (destroyedOutside.empty()) {
        return;
    }
    const std::vector<WId> gone = std::move(destroyedOutside);
    destroyedOutside.clear();
    std::vector<HWND> doomed;
    for (const auto& [handle, window] : userState().windows) {
        const QWidget* widget = window->widget();
        if (isMainWindow(*window) && widget != nullptr && widget->internalWinId() != 0 &&
            std::ranges::find(gone, widget->internalWinId()) != gone.end()) {
            doomed.push_back(handle);
        }
    }
    for (HWND hWnd : doomed) {
        DestroyWindow(hWnd);
    }
}

} // namespace

void watchEndSignals() {
    SignalPipe& pipe = signalPipe();
    int ends[2] = {-1, -1};
    if (pipe.readEnd || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    pipe.readEnd.reset(ends[0]);
    pipe.writeEnd.reset(ends[1]);
    signalWriteEnd = pipe.writeEnd.get();
    // Lives as long as the application; Qt deletes it with its parent.
    auto* notifier = new QSocketNotifier(pipe.readEnd.get(), QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        drainPipe(signalPipe().readEnd.get());
        requestSessionEnd();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) {
        ::sigaddset(&action.sa_mask, signal);
    }
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    watchDestroyedWindows(
        [](std::uint32_t window) { destroyedOutside.push_back(static_cast<WId>(window)); });
}

void endSessionIfAsked() {
    destroyWindowsDestroyedOutside();
    if (!endAsked) {
        return;
    }
    endAsked = false;
    std::vector<HWND> mainWindows;
    for (const auto& [handle, window] : userState().windows) {
        if (isMainWindow(*window)) {
            mainWindows.push_back(handle);
        }
    }
    if (mainWindows.empty()) {
        userState().posted.requestQuit(0);
        return;
    }
    for (HWND hWnd : mainWindows) {
        // Each may be gone by the time its turn comes.
        if (findWindow(hWnd) == nullptr) {
            continue;
        }
        const bool agreed = sendToWindow(hWnd, WM_QUERYENDSESSION, 0, 0) != 0;
        if (findWindow(hWnd) == nullptr) {
            continue;
        }
        sendToWindow(hWnd, WM_ENDSESSION, agreed ? TRUE : FALSE, 0);
        if (agreed) {
            DestroyWindow(hWnd);
        }
    }
}

void requestSessionEnd() {
    endAsked = true;
}

} // namespace pelmar
