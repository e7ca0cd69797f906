#include "icon_places.h"

#include "icon_window.h"
#include "notifier_item.h"
#include "x11_display.h"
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
        if (sendX11Icon(image)) {
            if (desktop_.iconWindow != nullptr) {
                desktop_.iconWindow->show(image);
            }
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
    bool sendX11Icon(const QImage& image) {
        const std::optional<X11Display> display = x11Display();
        const xcb_atom_t netWmIcon = display ? x11Atom("_NET_WM_ICON") : xcb_atom_t{XCB_ATOM_NONE};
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
        xcb_change_property(display->connection, XCB_PROP_MODE_REPLACE, window, netWmIcon,
                            XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(iconProperty_.size()),
                            iconProperty_.data());
        xcb_flush(display->connection);
        return true;
    }

    DesktopIcon desktop_;
    std::vector<std::uint32_t> iconProperty_; // reused: width, height, pixels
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
