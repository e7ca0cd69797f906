#include "icon_presenter.h"

#include "desktop.h"
#include "icon_window.h"
#include "notifier_item.h"
#include "x11_display.h"
#include "xembed_tray.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>
#include <QWindow>

#include <map>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

// The presenters of the windows there are, for Shell_NotifyIcon.
std::map<HWND, IconPresenter*>& presenters() {
    static std::map<HWND, IconPresenter*> byWindow;
    return byWindow;
}

} // namespace

IconPresenter::IconPresenter(std::unique_ptr<ShellHost> host, QWidget& widget)
    : host_(std::move(host)), widget_(widget),
      trayClicks_({[this] { openMenu(); }, [this] { restoreOrRaise(); }, [this] { openMenu(); }}) {
    notifier_ = std::make_unique<NotifierItem>(
        widget_.windowTitle(), NotifierItem::Hooks{
                                   [this] { activated(); },
                                   [this] { trayClicks_.contextRequest(); },
                                   [this] { return host_->menuEntries(); },
                                   [this](unsigned command) { host_->choose(command); },
                                   [this] { showTrays(); },
                               });
    lastPlace_ = minimizedPlace();
    if (x11Display()) {
        iconWindow_ = std::make_unique<IconWindow>();
        xembed_ = std::make_unique<XEmbedTray>(XEmbedTray::Hooks{
            [this] { trayClicks_.click(); },
            [this] { trayClicks_.contextRequest(); },
            [this] { showTrays(); },
        });
    }
    sendTrayTip();
    presenters()[host_->handle()] = this;
}

IconPresenter::~IconPresenter() {
    presenters().erase(host_->handle());
}

IconPresenter* IconPresenter::of(HWND hWnd) {
    const auto found = presenters().find(hWnd);
    return found != presenters().end() ? found->second : nullptr;
}

// The icon window is named as soon as the native window exists, before it is
// first mapped, so that the window manager knows it from the start.
void IconPresenter::nativeWindowCreated() {
    if (iconWindow_ != nullptr) {
        iconWindow_->attachTo(static_cast<std::uint32_t>(widget_.winId()));
    }
}

void IconPresenter::present(const QImage& image) {
    tick();
    if (image.isNull() || image == lastSent_) {
        return;
    }
    lastSent_ = image.copy();
    ++sentCount_;
    sendWindowIcon();
    sendTrayIcon();
}

void IconPresenter::tick() {
    notifier_->tick();
    sendWaitingTexts();
}

void IconPresenter::setTrayVisible(bool visible) {
    trayWanted_ = visible;
    showTrays();
}

MinimizedPlace IconPresenter::minimizedPlace() const {
    const Desktop& here = desktop();
    if (here.showsWindowIcons()) {
        return MinimizedPlace::windowIcon;
    }
    const bool hasTray = notifier_ != nullptr && here.trayShows(*notifier_);
    return hasTray ? MinimizedPlace::tray : MinimizedPlace::nowhere;
}

void IconPresenter::setTip(const QString& text) {
    tipText_ = text;
    ++tipCount_;
    sendWaitingTexts();
}

void IconPresenter::setSummary(const QString& text) {
    summary_ = text;
}

void IconPresenter::sendTipsAtOnce() {
    urgent_ = true;
}

// What waits goes out when the pacer lets it; a menu of the window's, the
// tray's or the system menu, holds it.
void IconPresenter::sendWaitingTexts() {
    if (tipText_ == sentTip_ && summary_ == sentSummary_) {
        return;
    }
    const auto now = TipPacer::Clock::now();
    const bool menuOpen =
        host_->systemMenuOpen() || (notifier_ != nullptr && notifier_->menuOpen());
    if (!pacer_.mayGo(now, urgent_, menuOpen)) {
        return;
    }
    pacer_.went(now);
    urgent_ = false;
    sentTip_ = tipText_;
    sentSummary_ = summary_;
    sendTrayTip();
}

void IconPresenter::sendTrayTip() {
    const QString text = sentTip_.isEmpty() ? widget_.windowTitle() : sentTip_;
    if (notifier_ != nullptr) {
        notifier_->setAccessibleDesc(sentSummary_);
        notifier_->setToolTip(text);
    }
    if (xembed_ != nullptr) {
        xembed_->setToolTip(text);
    }
}

void IconPresenter::windowStateChanged() {
    notifier_->menuChanged();
}

// One tray at a time: the StatusNotifierItem where a watcher took it, else
// the XEmbed tray; while the watcher has not answered yet, neither.
void IconPresenter::showTrays() {
    if (notifier_ == nullptr) {
        return;
    }
    const bool shown = trayWanted_ && !lastSent_.isNull();
    notifier_->setActive(shown);
    if (xembed_ != nullptr) {
        xembed_->setDocked(shown && !notifier_->inTray() && !notifier_->deciding());
    }
    // A tray that came or went changes where a minimized window is seen.
    const MinimizedPlace place = minimizedPlace();
    if (place != lastPlace_) {
        lastPlace_ = place;
        host_->minimizedPlaceChanged();
    }
}

void IconPresenter::sendWindowIcon() {
    if (sendX11Icon()) {
        if (iconWindow_ != nullptr) {
            iconWindow_->show(lastSent_);
        }
        return;
    }
    // Elsewhere through Qt. Every new icon leaves scaled copies in the pixmap
    // cache; the cache is emptied so that a long run does not grow.
    if (QWindow* window = widget_.windowHandle()) {
        window->setIcon(QIcon(QPixmap::fromImage(lastSent_)));
        QPixmapCache::clear();
    }
}

// On X11 the icon is the window's _NET_WM_ICON property, set directly: the
// same few bytes replaced in place, with nothing cached on the way.
bool IconPresenter::sendX11Icon() {
    const std::optional<X11Display> display = x11Display();
    const xcb_atom_t netWmIcon = display ? x11Atom("_NET_WM_ICON") : xcb_atom_t{XCB_ATOM_NONE};
    if (netWmIcon == XCB_ATOM_NONE) {
        return false;
    }
    const QImage argb = lastSent_.convertToFormat(QImage::Format_ARGB32);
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
    const auto window = static_cast<xcb_window_t>(widget_.winId());
    xcb_change_property(display->connection, XCB_PROP_MODE_REPLACE, window, netWmIcon,
                        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(iconProperty_.size()),
                        iconProperty_.data());
    xcb_flush(display->connection);
    return true;
}

void IconPresenter::sendTrayIcon() {
    notifier_->setImage(lastSent_);
    if (xembed_ != nullptr) {
        xembed_->setImage(lastSent_);
    }
    showTrays();
}

void IconPresenter::openMenu() {
    if (host_->enabled()) {
        host_->openSystemMenu(QCursor::pos());
    }
}

void IconPresenter::restoreOrRaise() {
    host_->restoreOrRaise();
}

void IconPresenter::activated() {
    if (!host_->enabled()) {
        return;
    }
    if (host_->state() == ShowState::minimized) {
        restoreOrRaise();
    } else {
        openMenu();
    }
}

} // namespace pelmar
