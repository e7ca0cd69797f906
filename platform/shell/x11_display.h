// The X connection Qt opened, for the few things Qt does not offer: the
// window's icon properties, the ICCCM icon window and the XEmbed tray.
// Everything here is empty without X (Wayland, offscreen).
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <optional>

struct xcb_connection_t;

namespace pelmar {

// The resource ids a connection makes its windows from (the connection
// setup's base and mask): a window whose id carries the base was made by
// that connection.
struct X11ClientIds {
    std::uint32_t base = 0;
    std::uint32_t mask = 0;

    bool madeWindow(std::uint32_t window) const { return window != 0 && (window & ~mask) == base; }
};

struct X11Display {
    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
    std::uint32_t rootVisual = 0;
    std::uint8_t rootDepth = 0;
    int screenNumber = 0;
    X11ClientIds ours; // the ids of this process's windows
};

// Qt's X connection, when the application runs on X.
std::optional<X11Display> x11Display();

// The atom of a name, asked of the server once and remembered; 0 on failure.
std::uint32_t x11Atom(const char* name);

// Whether a window manager runs on the screen, as the server has it now: a
// client redirects the root window's map requests (what makes a window
// manager, twm's only sign), owns the selection WM_S<screen> (ICCCM), or
// names in _NET_SUPPORTING_WM_CHECK a window that names itself there
// (EWMH). True where the application is not on X.
bool x11WindowManagerRuns();
// Whether a menu (a window of type _NET_WM_WINDOW_TYPE_POPUP_MENU or
// _DROPDOWN_MENU) of any client is mapped on the screen now, as a tray's
// menu is while it is open; false without an X server.
bool x11MenuShown();

// Hands every X event (an xcb_generic_event_t) to a function for as long as
// it exists; the function returns true for an event it has dealt with
// completely.
class X11EventWatch : public QAbstractNativeEventFilter {
public:
    using Handler = std::function<bool(const void* event)>;
    explicit X11EventWatch(Handler handler);
    ~X11EventWatch() override;
    X11EventWatch(const X11EventWatch&) = delete;
    X11EventWatch& operator=(const X11EventWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Handler handler_;
};

} // namespace pelmar
