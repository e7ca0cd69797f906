#include "x11_events.h"

#include "x11_display.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

bool focusMovedWhileGrabbed(const void* raw) {
    const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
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
            if (destroyed->window == destroyed->event) {
                gone_(destroyed->window);
            }
        }
        return false;
    }

private:
    std::function<void(std::uint32_t)> gone_;
};

} // namespace

GrabbedFocusKeeper::GrabbedFocusKeeper() {
    if (x11Display()) {
        watch_ = std::make_unique<X11EventWatch>(
            [](const void* event) { return focusMovedWhileGrabbed(event); });
    }
}

GrabbedFocusKeeper::~GrabbedFocusKeeper() = default;

void watchDestroyedWindows(std::function<void(std::uint32_t window)> gone) {
    static DestroyedWindowFilter filter(std::move(gone));
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

} // namespace pelmar
