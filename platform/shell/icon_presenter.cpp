#include "icon_presenter.h"

#include "desktop.h"
#include "desktop_notification.h"
#include "icon_places.h"
#include "icon_window.h"
#include "notifier_item.h"
#include "x11_display.h"
#include "xembed_tray.h"

#include <shellapi.h>

#include <QCursor>
#include <QWidget>

#include <cstring>
#include <map>

namespace pelmar {

namespace {

// The presenters of the windows there are, for Shell_NotifyIcon.
std::map<HWND, IconPresenter*>& presenters() {
    static std::map<HWND, IconPresenter*> byWindow;
    return byWindow;
}

// What the window's callback message says became of its balloon.
LPARAM balloonNotice(DesktopNotification::Outcome outcome) {
    switch (outcome) {
    case DesktopNotification::Outcome::clicked:
        return NIN_BALLOONUSERCLICK;
    case DesktopNotification::Outcome::timedOut:
        return NIN_BALLOONTIMEOUT;
    case DesktopNotification::Outcome::hidden:
        break;
    }
    return NIN_BALLOONHIDE;
}

DesktopNotification::Urgency balloonUrgency(DWORD infoFlags) {
    return infoFlags == NIIF_ERROR ? DesktopNotification::Urgency::critical
                                   : DesktopNotification::Urgency::normal;
}

// Whether two images are the same, asked at every tick: of the same size,
// format and row length, a comparison of their bytes, which is several
// times quicker than QImage's pixel by pixel. Bytes that differ where the
// pixels do not (the unused byte of RGB32, a row's padding) only send the
// same icon once more. Images with a colour table go by QImage.
bool sameImage(const QImage& image, const QImage& other) {
    if (image.size() != other.size() || image.format() != other.format() ||
        image.bytesPerLine() != other.bytesPerLine() || image.depth() < 16) {
        return image == other;
    }
    return std::memcmp(image.constBits(), other.constBits(),
                       static_cast<std::size_t>(image.sizeInBytes())) == 0;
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
    places_ = iconPlacesMaker().make(
        host_->handle(), DesktopIcon{widget_, *notifier_, iconWindow_.get(), xembed_.get()});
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
    if (image.isNull() || sameImage(image, lastSent_)) {
        return;
    }
    lastSent_ = image.copy();
    places_->setImage(lastSent_);
    showTrays();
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

bool IconPresenter::windowManagerRuns() const {
    return desktop().windowManagerRuns();
}

void IconPresenter::windowManagerMayHaveChanged() {
    desktop().windowManagerMayHaveChanged();
}

void IconPresenter::setTip(const QString& text) {
    tipText_ = text;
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
    places_->setTip(sentTip_.isEmpty() ? widget_.windowTitle() : sentTip_, sentSummary_);
}

void IconPresenter::windowStateChanged() {
    notifier_->menuChanged();
}

// A tray shows the icon while the window wants it there and has one to show.
void IconPresenter::showTrays() {
    if (places_ == nullptr) {
        return;
    }
    places_->setShown(trayWanted_ && !lastSent_.isNull());
    // A tray that came or went changes where a minimized window is seen.
    const MinimizedPlace place = minimizedPlace();
    if (place != lastPlace_) {
        lastPlace_ = place;
        host_->minimizedPlaceChanged();
    }
}

void IconPresenter::openMenu() {
    if (host_->enabled()) {
        host_->openSystemMenu(QCursor::pos());
    }
}

void IconPresenter::restoreOrRaise() {
    host_->restoreOrRaise();
}

void IconPresenter::showBalloon(const QString& title, const QString& text, DWORD infoFlags) {
    if (balloon_ == nullptr) {
        balloon_ =
            std::make_unique<DesktopNotification>([this](DesktopNotification::Outcome outcome) {
                if (callbackMessage_ != 0) {
                    host_->post(callbackMessage_, 0, balloonNotice(outcome));
                }
            });
    }
    balloon_->show(title, text, balloonUrgency(infoFlags), chartNow());
}

// The chart as the window shows it now: the icon while minimized, else the
// restored window's picture, at most the size notification servers show.
QImage IconPresenter::chartNow() const {
    constexpr int largestSide = 128;
    if (host_->state() == ShowState::minimized || !widget_.isVisible()) {
        return lastSent_;
    }
    return widget_.grab().toImage().scaled(largestSide, largestSide, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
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
