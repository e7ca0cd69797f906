/*
 * Asks the X server about its present state over the connection Qt already holds. The public
 * queries get that connection from x11Display() and return a fixed fallback when there is none.
 * Atoms come from a process-wide cache filled on demand. Where several questions are needed, the
 * requests go out first and the replies are collected afterwards, so that they share one wait;
 * XcbReply frees each reply. Event watching is separate: X11EventWatch registers itself with the
 * application and passes raw events to its handler.
 */
#include "x11_display.h"

#include "xcb_reply.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

// The screen a DISPLAY such as ":0.1" names; 0 when it names none.
int screenOfDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        return 0;
    }
    // The dot is looked for only after the last colon, so dots in a host name do not count:
    // "a.b:0.1" gives 1, "a.b:0" gives 0.
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
    return dot != nullptr ? std::atoi(dot + 1) : 0;
}

} // namespace

std::optional<X11Display> x11Display() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 =
        app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The native interface is null when Qt runs on another platform, and app is null before a
    // QGuiApplication exists; both end here.
    if (x11 == nullptr || x11->connection() == nullptr) {
        return std::nullopt;
    }
    X11Display display;
    display.connection = x11->connection();
    display.screenNumber = screenOfDisplay();
    const xcb_setup_t* setup = xcb_get_setup(display.connection);
    display.ours = {setup->resource_id_base, setup->resource_id_mask};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // The setup lists the screens one after another, so the wanted one is reached by stepping. If
    // the number is past the end, rem drops to 0 and no display is returned: screen 1 on a server
    // with one screen does that.
    for (int i = 0; i < display.screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return std::nullopt;
    }
    display.root = screens.data->root;
    display.rootVisual = screens.data->root_visual;
    display.rootDepth = screens.data->root_depth;
    return display;
}

std::uint32_t x11Atom(const char* name) {
    // Shared by all callers for the life of the process and not locked. Only successes are stored,
    // so a name that failed is asked again at the next call.
    static std::map<std::string, xcb_atom_t> known;
    const auto found = known.find(name);
    if (found != known.end()) {
        return found->second;
    }
    const std::optional<X11Display> display = x11Display();
    if (!display) {
        return XCB_ATOM_NONE;
    }
    // The 0 is only_if_exists: the server creates an atom it does not know yet, so XCB_ATOM_NONE
    // here means a failure and not an unknown name.
    const auto cookie = xcb_intern_atom(display->connection, 0,
                                        static_cast<std::uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(display->connection, cookie, nullptr));
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    known.emplace(name, atom);
    return atom;
}

namespace {

// The window a window's _NET_SUPPORTING_WM_CHECK names; 0 for none.
xcb_window_t supportingWindow(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    // A property that is not set answers with type 0 and no value. Type, format and length are
    // checked before the value is read as a window id, since another client may have written
    // anything there.
    if (reply == nullptr || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return 0;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

xcb_get_property_cookie_t askSupportingWindow(xcb_connection_t* connection, xcb_window_t window) {
    return xcb_get_property(connection, 0, window, x11Atom("_NET_SUPPORTING_WM_CHECK"),
                            XCB_ATOM_WINDOW, 0, 1);
}

} // namespace

bool x11WindowManagerRuns() {
    const std::optional<X11Display> display = x11Display();
    if (!display) {
        // Without X there is no window manager to miss, so callers go on as if one ran.
        return true;
    }
    xcb_connection_t* connection = display->connection;
    const std::string selection = "WM_S" + std::to_string(display->screenNumber);
    // All three asked at once: one round trip.
    const auto rootAttributes = xcb_get_window_attributes(connection, display->root);
    // The first use of an atom name waits for its own reply inside x11Atom(); from then on the
    // cache answers and the three requests go out together.
    const auto owner = xcb_get_selection_owner(connection, x11Atom(selection.c_str()));
    const auto rootCheck = askSupportingWindow(connection, display->root);

    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, rootAttributes, nullptr));
    const XcbReply<xcb_get_selection_owner_reply_t> selectionOwner(
        xcb_get_selection_owner_reply(connection, owner, nullptr));
    // Collected before the early returns below, because xcb keeps a reply in memory until it is
    // claimed.
    const xcb_window_t checkWindow = supportingWindow(connection, rootCheck);
    // all_event_masks joins the masks of all clients. The server lets just one client at a time
    // select substructure redirection on a window, so the bit on the root means a window manager
    // is active.
    if (attributes != nullptr &&
        (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0) {
        return true;
    }
    if (selectionOwner != nullptr && selectionOwner->owner != XCB_WINDOW_NONE) {
        return true;
    }
    // A window manager that went away leaves the root's property behind; the
    // window it named went with it.
    return checkWindow != 0 &&
           supportingWindow(connection, askSupportingWindow(connection, checkWindow)) ==
               checkWindow;
}

X11EventWatch::X11EventWatch(Handler handler) : handler_(std::move(handler)) {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11EventWatch::~X11EventWatch() {
    // The application may be gone before the watch is, and then there is nothing to deregister
    // from.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11EventWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                      qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    // The handler's true stops the event here, before Qt handles it; false lets it go on.
    return handler_(message);
}

bool x11MenuShown() {
    const std::optional<X11Display> display = x11Display();
    if (!display) {
        return false;
    }
    xcb_connection_t* connection = display->connection;
    // Only direct children of the root are looked at.
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, display->root), nullptr));
    if (tree == nullptr) {
        return false;
    }
    const xcb_atom_t windowType = x11Atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t popupMenu = x11Atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    const xcb_atom_t dropdownMenu = x11Atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Every question is sent before the first answer is waited for.
    std::vector<xcb_get_window_attributes_cookie_t> mapped;
    std::vector<xcb_get_property_cookie_t> types;
    // Both vectors get one entry per child, so mapped[i] and types[i] belong to children[i] in the
    // loop below.
    for (int i = 0; i < count; ++i) {
        mapped.push_back(xcb_get_window_attributes(connection, children[i]));
        types.push_back(
            xcb_get_property(connection, 0, children[i], windowType, XCB_ATOM_ATOM, 0, 16));
    }
    bool shown = false;
    for (int i = 0; i < count; ++i) {
        // A window gone since the tree was read answers with an error.
        xcb_generic_error_t* attributesError = nullptr;
        xcb_generic_error_t* typeError = nullptr;
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, mapped[i], &attributesError));
        const XcbReply<xcb_get_property_reply_t> type(
            xcb_get_property_reply(connection, types[i], &typeError));
        // xcb hands an error over as malloc'd memory, so it is owned here just to be freed.
        const XcbReply<xcb_generic_error_t> attributesGone(attributesError);
        const XcbReply<xcb_generic_error_t> typeGone(typeError);
        // The loop does not break once a menu is found: the remaining replies must still be
        // claimed and freed, and shown merely skips looking into them. A window without the type
        // property has format 0 and is skipped too.
        if (shown || attributes == nullptr || type == nullptr ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE || type->format != 32) {
            continue;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
        // The length is in bytes and an atom takes four: 8 bytes are 2 atoms. A window may list
        // several types in order of preference, and any of them may be the menu type.
        const int atomCount = xcb_get_property_value_length(type.get()) / 4;
        shown = std::any_of(atoms, atoms + atomCount, [&](xcb_atom_t atom) {
            return atom == popupMenu || atom == dropdownMenu;
        });
    }
    return shown;
}

} // namespace pelmar
