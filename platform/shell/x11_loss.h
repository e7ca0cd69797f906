// The X server going away. Qt notices a broken X connection in two places and
// says so in its own words: its event loop warns and exits; and Xlib, which Qt
// opens the display with and calls for window titles and cursors, calls its
// I/O error handler, Qt's, which warns and hands over to Xlib's default,
// which prints two lines more and exits. Whichever notices first, the
// process says one line of its own and ends at once with status 1, the
// status of Qt's own exit.
#pragma once

#include <string>

struct xcb_connection_t;

namespace pelmar {

// While it exists, on X: every Qt message is passed on as before until the
// connection breaks; then, instead of Qt's warning or any message after it,
// or of Xlib's I/O error, one line is said ("pelmar: lost the connection to
// the X server of display :0") and the process ends. Without X it does nothing. The handlers it
// replaces are the process's own (Qt's message handler, Xlib's I/O error handler, SIGPIPE's
// action, so that a write to a server that just went away fails instead of ending the process),
// so there is one at a time; it puts them back when it goes.
class X11LossReport {
public:
    // Watches Qt's X connection, on the display DISPLAY names.
    X11LossReport();
    // Watches connection (none: does nothing), said to be to display.
    X11LossReport(xcb_connection_t* connection, const std::string& display);
    ~X11LossReport();
    X11LossReport(const X11LossReport&) = delete;
    X11LossReport& operator=(const X11LossReport&) = delete;

private:
    bool installed_ = false;
};

} // namespace pelmar
