// Shows a minimized window's client area as its icon: the window's own icon
// (taskbar, window list) and, where the desktop has one, a system tray icon.
// On Wayland a window has no icon of its own, so the tray is the only place.
#pragma once

#include "windows.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSystemTrayIcon;
class QWidget;

namespace pelmar {

// Where a minimized window is seen.
enum class MinimizedPlace {
    windowIcon, // the window manager shows the window's icon
    tray,       // only the tray: the window itself is hidden
    nowhere,    // neither: the window stays restored instead
};

class IconPresenter : public QObject {
public:
    IconPresenter(HWND hWnd, QWidget& widget);
    ~IconPresenter() override;

    // Sends image as the icon, unless it is the image already shown.
    void present(const QImage& image);
    void setTrayVisible(bool visible);
    MinimizedPlace minimizedPlace() const;
    // The tray icon's tooltip; empty for the window's title. Kept, so that
    // a tray icon made again later says the same.
    void setTip(const QString& text);

    const QString& tip() const { return tipText_; }
    int tipUpdates() const { return tipCount_; }

    int updates() const { return sentCount_; }
    const QImage& shown() const { return lastSent_; }

private:
    void sendWindowIcon();
    bool sendX11Icon();
    void sendTrayIcon();
    void sendTrayTip();
    void trayActivated(int reason);

    HWND handle_;
    QWidget& widget_;
    QImage lastSent_;
    int sentCount_ = 0;
    QString tipText_;
    int tipCount_ = 0;
    std::vector<std::uint32_t> iconProperty_; // reused: width, height, pixels
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace pelmar
