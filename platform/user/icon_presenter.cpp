/*
 * Carries pictures of a window's client area to its window icon and, if the desktop had a system
 * tray when the presenter was made, to a tray icon. A picture enters through present, which drops
 * null and repeated ones and stores the rest in lastSent_; both senders read it from there, so it
 * must be stored before they run. A null tray_ means no tray, and the tray methods then do
 * nothing. Activations of the tray icon come back through trayActivated, which opens the system
 * menu, queues a restore or raises the window.
 */
#include "icon_presenter.h"

#include "seams.h"
#include "user_state.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#if PELMAR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace pelmar {

namespace {

#if PELMAR_HAVE_XCB
// The atom is created if the server does not know it yet. The reply is allocated by xcb and must
// be freed here; a failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}
#endif

// A Wayland compositor neither shows a client's own window icon nor tells a
// client that its window was minimized, and no client can undo that.
bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

IconPresenter::IconPresenter(HWND hWnd, QWidget& widget) : handle_(hWnd), widget_(widget) {
    // The tray is looked for only here. The first tip is the window's title, since tipText_ is
    // still empty, and the icon stays hidden until there is a picture.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        sendTrayTip();
        QObject::connect(
            tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(reason); });
    }
}

// Defined here because the header only declares QSystemTrayIcon, and unique_ptr needs the complete
// type to delete it.
IconPresenter::~IconPresenter() = default;

void IconPresenter::present(const QImage& image) {
    if (image.isNull() || image == lastSent_) {
        return;
    }
    // A deep copy, so that drawing later into a buffer the caller's image wraps cannot change the
    // picture the next one is compared with.
    lastSent_ = image.copy();
    ++sentCount_;
    sendWindowIcon();
    sendTrayIcon();
}

void IconPresenter::setTrayVisible(bool visible) {
    if (tray_ != nullptr) {
        // A request to show the icon before the first picture has no effect and is not remembered;
        // sendTrayIcon takes the visibility from the window when a picture comes.
        tray_->setVisible(visible && !lastSent_.isNull());
    }
}

MinimizedPlace IconPresenter::minimizedPlace() const {
    const Seams* seams = installedSeams();
    const std::optional<bool> pretended = seams != nullptr ? seams->pretendWayland() : std::nullopt;
    if (!onWayland() && !pretended) {
        return MinimizedPlace::windowIcon;
    }
    // A pretended value outranks the real tray: pretended false gives nowhere even when tray_
    // exists. Without one, tray_ decides.
    const bool hasTray = pretended ? *pretended : tray_ != nullptr;
    return hasTray ? MinimizedPlace::tray : MinimizedPlace::nowhere;
}

void IconPresenter::setTip(const QString& text) {
    tipText_ = text;
    ++tipCount_;
    sendTrayTip();
}

void IconPresenter::sendTrayTip() {
    if (tray_ != nullptr) {
        tray_->setToolTip(tipText_.isEmpty() ? widget_.windowTitle() : tipText_);
    }
}

void IconPresenter::sendWindowIcon() {
    if (sendX11Icon()) {
        return;
    }
    // Elsewhere through Qt. Every new icon leaves scaled copies in the pixmap
    // cache; the cache is emptied so that a long run does not grow.
    if (QWindow* window = widget_.windowHandle()) {
        // Qt has a window handle only once the native window exists; before that this picture is
        // not sent.
        window->setIcon(QIcon(QPixmap::fromImage(lastSent_)));
        QPixmapCache::clear();
    }
}

// On X11 the icon is the window's _NET_WM_ICON property, set directly: the
// same few bytes replaced in place, with nothing cached on the way.
bool IconPresenter::sendX11Icon() {
#if PELMAR_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    // Looked up once per process, which spares a round trip to the server for each picture. A
    // failed lookup is kept too, and pictures then go through Qt.
    static const xcb_atom_t netWmIcon = internAtom(connection, "_NET_WM_ICON");
    if (netWmIcon == XCB_ATOM_NONE) {
        return false;
    }
    const QImage argb = lastSent_.convertToFormat(QImage::Format_ARGB32);
    const auto width = static_cast<std::uint32_t>(argb.width());
    const auto height = static_cast<std::uint32_t>(argb.height());
    // The property is width, height, then the pixels as 32-bit values: a 32 x 32 picture takes 2 +
    // 1024 = 1026 of them, and its second row starts at index 34.
    iconProperty_.resize(2 + std::size_t{width} * height);
    iconProperty_[0] = width;
    iconProperty_[1] = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(argb.constScanLine(static_cast<int>(y)));
        std::copy(row, row + width, iconProperty_.begin() + 2 + std::size_t{y} * width);
    }
    const auto window = static_cast<xcb_window_t>(widget_.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmIcon, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(iconProperty_.size()), iconProperty_.data());
    // xcb buffers requests, so without the flush the new icon could wait until something else is
    // sent.
    xcb_flush(connection);
    return true;
#else
    return false;
#endif
}

void IconPresenter::sendTrayIcon() {
    if (tray_ == nullptr) {
        return;
    }
    tray_->setIcon(QIcon(QPixmap::fromImage(lastSent_)));
    QPixmapCache::clear();
    const Window* window = findWindow(handle_);
    tray_->setVisible(window != nullptr && window->visible);
}

// The reason is an int because the header does not know QSystemTrayIcon's enum. A window that is
// gone or disabled ignores its tray icon.
void IconPresenter::trayActivated(int reason) {
    const Window* window = findWindow(handle_);
    if (window == nullptr || !window->enabled) {
        return;
    }
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context:
        openSystemMenu(handle_, QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
        if (window->state == ShowState::minimized) {
            postToQueue(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        } else {
            widget_.raise();
            widget_.activateWindow();
        }
        break;
    default:
        break;
    }
}

} // namespace pelmar
