#include "icon_places.h"

#include "icon_window.h"
#include "notifier_item.h"
#include "x11_display.h"
#include "xcb_reply.h"
#include "xembed_tray.h"

#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

// The desktop's places: the window's own icon, and one tray at a time.
class DesktopPlaces final : public IconPlaces {
public:
    explicit DesktopPlaces(const DesktopIcon& desktop) : desktop_(desktop) {}

    void setImage(const QImage& image) override {
        sendWindowIcon(image);
        desktop_.item.setImage(image);
        if (desktop_.xembed != nullptr) {
            desktop_.xembed->setImage(image);
        }
    }

    void setTip(const QString& text, const QString& summary) override {
        desktop_.item.setAccessibleDesc(summary);
        desktop_.item.setToolTip(text);
        if (desktop_.xembed != nullptr) {
            desktop_.xembed->setToolTip(text);
        }
    }

    // The StatusNotifierItem where a watcher took it, else the XEmbed tray;
    // while the watcher has not answered yet, neither.
    void setShown(bool shown) override {
        NotifierItem& item = desktop_.item;
        item.setActive(shown);
        if (desktop_.xembed != nullptr) {
            desktop_.xembed->setDocked(shown && !item.inTray() && !item.deciding());
        }
    }

private:
    void sendWindowIcon(const QImage& image) {
        if (const std::optional<X11Display> display = x11Display();
            display && sendX11Icon(*display, image)) {
            if (desktop_.iconWindow != nullptr) {
                desktop_.iconWindow->show(image);
            }
            // One write to the server for the property and the icon
            // window's pixels (a flush with nothing queued writes nothing).
            xcb_flush(display->connection);
            return;
        }
        // Elsewhere through Qt. Every new icon leaves scaled copies in the
        // pixmap cache; the cache is emptied so that a long run does not grow.
        if (QWindow* window = desktop_.window.windowHandle()) {
            window->setIcon(QIcon(QPixmap::fromImage(image)));
            QPixmapCache::clear();
        }
    }

    // On X11 the icon is the window's _NET_WM_ICON property, set directly:
    // the same few bytes replaced in place, with nothing cached on the way.
    // The requests are queued; the caller flushes them.
    bool sendX11Icon(const X11Display& display, const QImage& image) {
        const xcb_atom_t netWmIcon = x11Atom("_NET_WM_ICON");
        if (netWmIcon == XCB_ATOM_NONE) {
            return false;
        }
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        const auto width = static_cast<std::uint32_t>(argb.width());
        const auto height = static_cast<std::uint32_t>(argb.height());
        iconProperty_.resize(2 + std::size_t{width} * height);
        iconProperty_[0] = width;
        iconProperty_[1] = height;
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(argb.constScanLine(static_cast<int>(y)));
            std::copy(row, row + width, iconProperty_.begin() + 2 + std::size_t{y} * width);
        }
        const auto window = static_cast<xcb_window_t>(desktop_.window.winId());
        xcb_connection_t* connection = display.connection;
        // Qt hears of every change of its window's properties, so a new icon
        // alone would wake its event thread, and that thread the message
        // loop, at every tick the chart changes. This connection stops
        // hearing of them while it replaces the icon, and the server is held
        // meanwhile, so that no other client's change (the window manager's
        // WM_STATE, _NET_WM_STATE) falls into the gap.
        const std::optional<std::uint32_t> mask = eventMaskOf(connection, window);
        const bool quiet = mask && (*mask & XCB_EVENT_MASK_PROPERTY_CHANGE) != 0;
        if (quiet) {
            const std::uint32_t withoutProperties = *mask & ~XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_grab_server(connection);
            xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &withoutProperties);
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmIcon, XCB_ATOM_CARDINAL,
                            32, static_cast<std::uint32_t>(iconProperty_.size()),
                            iconProperty_.data());
        if (quiet) {
            xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &*mask);
            xcb_ungrab_server(connection);
        }
        return true;
    }

    // What this connection (Qt's) hears of the window, asked of the server
    // once per window and set of window flags: Qt sets a window's event mask
    // when it makes the window and when its flags change, and nothing of
    // ours changes it.
    std::optional<std::uint32_t> eventMaskOf(xcb_connection_t* connection, xcb_window_t window) {
        const QWindow* handle = desktop_.window.windowHandle();
        const Qt::WindowFlags flags = handle != nullptr ? handle->flags() : Qt::WindowFlags{};
        if (maskWindow_ != window || maskFlags_ != flags) {
            xcb_generic_error_t* error = nullptr;
            const XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, window), &error));
            const XcbReply<xcb_generic_error_t> failed(error);
            maskWindow_ = window;
            maskFlags_ = flags;
            mask_ = attributes != nullptr
                        ? std::optional<std::uint32_t>(attributes->your_event_mask)
                        : std::nullopt;
        }
        return mask_;
    }

    DesktopIcon desktop_;
    std::vector<std::uint32_t> iconProperty_; // reused: width, height, pixels
    // The event mask eventMaskOf last asked for, and what it was asked for.
    xcb_window_t maskWindow_ = XCB_WINDOW_NONE;
    Qt::WindowFlags maskFlags_;
    std::optional<std::uint32_t> mask_;
};

class DesktopPlacesMaker final : public IconPlacesMaker {
public:
    std::unique_ptr<IconPlaces> make(HWND /*hWnd*/, const DesktopIcon& desktop) override {
        return std::make_unique<DesktopPlaces>(desktop);
    }
};

std::unique_ptr<IconPlacesMaker>& makerInUse() {
    static std::unique_ptr<IconPlacesMaker> inUse = std::make_unique<DesktopPlacesMaker>();
    return inUse;
}

} // namespace

IconPlacesMaker& iconPlacesMaker() {
    return *makerInUse();
}

std::unique_ptr<IconPlacesMaker> replaceIconPlacesMaker(std::unique_ptr<IconPlacesMaker> maker) {
    return std::exchange(makerInUse(), std::move(maker));
}

} // namespace pelmar
