#include "x11_loss.h"

#include "x11_display.h"

#include <QMessageLogContext>
#include <QString>
#include <QtMessageHandler>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace pelmar {

namespace {

// The line said (without the program's name) when the connection to the
// display broke with the xcb error code error (XCB_CONN_ERROR and kin).
std::string x11LossLine(const std::string& display, int error) {
    const std::string server =
        display.empty() ? std::string("the X server") : "the X server of display " + display;
    if (error == XCB_CONN_ERROR) {
        return "lost the connection to " + server;
    }
    return "the connection to " + server + " failed (xcb error " + std::to_string(error) + ")";
}

// Process-wide, as the handlers are: the connection watched, the display's
// name, the thread that ends the process, and the handlers replaced.
std::atomic<xcb_connection_t*> watched{nullptr};
std::string displayName;
std::thread::id mainThread;
QtMessageHandler passedOn = nullptr;
XIOErrorHandler previousIoErrors = nullptr;

// The connection's xcb error; 0 while it works. Safe on any thread.
int connectionError() {
    xcb_connection_t* connection = watched.load();
    return connection != nullptr ? xcb_connection_has_error(connection) : 0;
}

// Says the line and ends the process at once, with the status Qt's own exit
// has. Nothing is left to run: Qt's exit would run the layer's static
// destructors, whose windows would reach into Qt's statics already gone, and
// there is no display to tidy up on. The profile is only ever replaced
// whole, so no file is half written.
[[noreturn]] void endWithTheLine(int error) {
    std::fprintf(stderr, "pelmar: %s\n", x11LossLine(displayName, error).c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// Qt's own "connection broke" warning, and any message on the main thread
// once the connection broke, end the process with the line instead. Other
// threads' messages are dropped then: the main thread, between two of the
// program's steps (a sample's probe file made and removed), ends it.
void messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const int error = connectionError();
    if (error == 0) {
        passedOn(type, context, message);
    } else if (std::this_thread::get_id() == mainThread) {
        endWithTheLine(error);
    }
}

// Xlib calls this when it finds the connection broken, and ends the process
// if it returns; it does not.
int xlibLost(Display* /*display*/) {
    const int error = connectionError();
    endWithTheLine(error != 0 ? error : XCB_CONN_ERROR);
}

// xcb writes to the server's socket without MSG_NOSIGNAL. When the server
// closes it between xcb's poll and its write, the write raises SIGPIPE, whose
// default action ends the process before the loss can be reported. While the
// report exists, SIGPIPE runs a handler that does nothing: the write fails
// with EPIPE and xcb marks the connection broken. A handler rather than
// SIG_IGN because exec puts handled signals back to their default, so a
// program started from here still ends on SIGPIPE as pipelines expect; a
// SIGPIPE the process was started ignoring stays ignored.
void onBrokenPipe(int /*signal*/) {}
struct sigaction previousBrokenPipe {};
bool brokenPipeHandled = false;

void handleBrokenPipe() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    brokenPipeHandled = ::sigaction(SIGPIPE, &action, &previousBrokenPipe) == 0;
}

void restoreBrokenPipe() {
    if (brokenPipeHandled) {
        ::sigaction(SIGPIPE, &previousBrokenPipe, nullptr);
        brokenPipeHandled = false;
    }
}

xcb_connection_t* qtConnection() {
    const std::optional<X11Display> display = x11Display();
    return display ? display->connection : nullptr;
}

std::string displayVariable() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

} // namespace

X11LossReport::X11LossReport() : X11LossReport(qtConnection(), displayVariable()) {}

X11LossReport::X11LossReport(xcb_connection_t* connection, const std::string& display) {
    if (connection == nullptr) {
        return;
    }
    displayName = display;
    mainThread = std::this_thread::get_id();
    watched.store(connection);
    passedOn = qInstallMessageHandler(messages);
    previousIoErrors = XSetIOErrorHandler(xlibLost);
    handleBrokenPipe();
    installed_ = true;
}

X11LossReport::~X11LossReport() {
    if (!installed_) {
        return;
    }
    restoreBrokenPipe();
    XSetIOErrorHandler(previousIoErrors);
    qInstallMessageHandler(passedOn);
    watched.store(nullptr);
}

} // namespace pelmar
