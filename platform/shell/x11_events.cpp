/*
 * Filters the raw X events Qt receives for three notices. GrabbedFocusKeeper swallows its event
 * through an X11EventWatch it owns, while the two window filters only observe and return false so
 * that Qt still handles theirs. The filters live in function statics, so they last until the
 * process ends, and they need the application object to exist when they are installed.
 */
#include "x11_events.h"

#include "x11_display.h"
#include "xcb_reply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

bool focusMovedWhileGrabbed(const void* raw) {
    const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
    // The top bit of response_type marks an event sent by another client with SendEvent; masking
    // it off leaves the event's code.
    if ((event.response_type & 0x7F) != XCB_FOCUS_OUT) {
        return false;
    }
    const auto& focus = reinterpret_cast<const xcb_focus_out_event_t&>(event);
    return focus.mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
}

class DestroyedWindowFilter final : public QAbstractNativeEventFilter {
public:
    explicit DestroyedWindowFilter(std::function<void(std::uint32_t)> gone)
        : gone_(std::move(gone)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
            // The server reports a destruction to the window itself and also to clients watching
            // its parent. Only the first kind has both ids equal, so a window watched both ways is
            // reported once.
            if (destroyed->window == destroyed->event) {
                gone_(destroyed->window);
            }
        }
        return false;
    }

private:
    std::function<void(std::uint32_t)> gone_;
};

// Whether the server has the window mapped with every ancestor mapped too:
// it is on the screen, not merely mapped inside a frame that is hidden.
bool viewable(xcb_window_t window) {
    const std::optional<X11Display> display = x11Display();
    if (!display) {
        return false;
    }
    // Waits for the server's answer inside the event filter, so the cheaper tests come before it
    // in the caller.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        display->connection, xcb_get_window_attributes(display->connection, window), nullptr));
    return attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

class ShownWindowFilter final : public QAbstractNativeEventFilter {
public:
    explicit ShownWindowFilter(std::function<void(std::uint32_t)> shown)
        : shown_(std::move(shown)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* mapped = static_cast<const xcb_map_notify_event_t*>(message);
            // Override-redirect windows, such as popups, are left out. A window mapped inside a
            // hidden frame gets the notice too, but is not viewable and is not reported.
            if (mapped->window == mapped->event && !mapped->override_redirect &&
                viewable(mapped->window)) {
                shown_(mapped->window);
            }
        }
        return false;
    }

private:
    std::function<void(std::uint32_t)> shown_;
};

} // namespace

GrabbedFocusKeeper::GrabbedFocusKeeper() {
    if (x11Display()) {
        watch_ = std::make_unique<X11EventWatch>(
            [](const void* event) { return focusMovedWhileGrabbed(event); });
    }
}

// Defined here because X11EventWatch is only declared in the header, and unique_ptr needs the
// whole type to delete it.
GrabbedFocusKeeper::~GrabbedFocusKeeper() = default;

void watchDestroyedWindows(std::function<void(std::uint32_t window)> gone) {
    // The static is built on the first call only; a function passed in a later call would be
    // ignored.
    static DestroyedWindowFilter filter(std::move(gone));
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

void watchShownWindows(std::function<void(std::uint32_t window)> shown) {
    static ShownWindowFilter filter(std::move(shown));
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

} // namespace pelmar
