/*
 * Picks a cascade place for a new window and moves it there. placeUnpositionedWindow() reads the
 * sizes of the window and the root, counts the windows with the same names through othersLike(),
 * and turns that count into a point with cascadePoint(), which is pure arithmetic. The count comes
 * from the server's window tree, so windows of other processes with the same names are included.
 * Requests are sent in batches and replies read in the same order, which keeps results matched to
 * their windows.
 */
#include "x11_placement.h"

#include "x11_display.h"
#include "xcb_reply.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

// Both the distance between places and the offset of the first one, in pixels.
constexpr int cascadeStep = 32;

// A window's WM_CLASS and WM_NAME, as the server has them; empty for none.
struct WindowNames {
    QByteArray windowClass;
    QByteArray title;

    bool operator==(const WindowNames&) const = default;
};

QByteArray stringProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    // A missing window, an unset property and one that is not made of bytes all count as an empty
    // name.
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The names of each window, asked all at once: one round trip.
std::vector<WindowNames> namesOf(xcb_connection_t* connection,
                                 const std::vector<xcb_window_t>& windows) {
    std::vector<std::array<xcb_get_property_cookie_t, 2>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        // The length is given in units of four bytes, so at most the first 1024 bytes of each name
        // are fetched and compared.
        cookies.push_back(
            {xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
             xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                              256)});
    }
    std::vector<WindowNames> names;
    names.reserve(windows.size());
    for (const auto& [windowClass, title] : cookies) {
        names.push_back(
            {stringProperty(connection, windowClass), stringProperty(connection, title)});
    }
    return names;
}

// The children of each window, asked all at once.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection,
                                     const std::vector<xcb_window_t>& parents) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(parents.size());
    for (const xcb_window_t parent : parents) {
        cookies.push_back(xcb_query_tree(connection, parent));
    }
    std::vector<xcb_window_t> children;
    for (const xcb_query_tree_cookie_t cookie : cookies) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, cookie, nullptr));
        // A parent that is gone adds nothing, so the result is one flat list that cannot be
        // matched back to the parents.
        if (tree != nullptr) {
            const xcb_window_t* first = xcb_query_tree_children(tree.get());
            children.insert(children.end(), first,
                            first + xcb_query_tree_children_length(tree.get()));
        }
    }
    return children;
}

// How many other windows with the names of window there are among the root's
// children and theirs (a window manager's frames hold its clients).
int othersLike(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    const WindowNames own = namesOf(connection, {window}).front();
    // Without a class there is nothing to tell the program by, so the window takes the first
    // place.
    if (own.windowClass.isEmpty()) {
        return 0;
    }
    std::vector<xcb_window_t> candidates = childrenOf(connection, {root});
    const std::vector<xcb_window_t> framed = childrenOf(connection, candidates);
    candidates.insert(candidates.end(), framed.begin(), framed.end());
    const std::vector<WindowNames> names = namesOf(connection, candidates);
    int others = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The window is itself a child of the root and must not count. A candidate that vanished
        // has empty names, which cannot equal own, whose class is not empty.
        if (candidates[i] != window && names[i] == own) {
            ++others;
        }
    }
    return others;
}

} // namespace

CascadePoint cascadePoint(int n, int width, int height, int screenWidth, int screenHeight) {
    // For an 800 x 600 window on a 1920 x 1080 screen the room is 35 steps across and 15 down, so
    // there are 15 places: n = 0 gives 32, n = 14 gives 480, and n = 15 is back at 32.
    const int roomX = (screenWidth - width) / cascadeStep;
    const int roomY = (screenHeight - height) / cascadeStep;
    // At least one step, even for a window larger than the screen: it keeps the modulo from
    // dividing by zero, and such a window stands at 32, 32.
    const int steps = std::max(1, std::min(roomX, roomY));
    const int step = 1 + n % steps;
    return {step * cascadeStep, step * cascadeStep};
}

void placeUnpositionedWindow(std::uint32_t window) {
    const std::optional<X11Display> display = x11Display();
    if (!display || window == 0) {
        return;
    }
    xcb_connection_t* connection = display->connection;
    // Both requests are sent before either reply is waited for. The root's geometry serves as the
    // screen's size.
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const auto rootCookie = xcb_get_geometry(connection, display->root);
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> screen(
        xcb_get_geometry_reply(connection, rootCookie, nullptr));
    if (geometry == nullptr || screen == nullptr) {
        return;
    }
    const CascadePoint point =
        cascadePoint(othersLike(connection, display->root, window), geometry->width,
                     geometry->height, screen->width, screen->height);
    // xcb reads the values in the order of the mask's bits, x before y. They are sent as 32-bit
    // words, hence the casts.
    const std::array<std::uint32_t, 2> position{static_cast<std::uint32_t>(point.x),
                                                static_cast<std::uint32_t>(point.y)};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         position.data());
    // The request asks for no reply, so without the flush it could stay in xcb's buffer until
    // something else sends it.
    xcb_flush(connection);
}

} // namespace pelmar
