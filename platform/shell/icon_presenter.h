// Shows a minimized window's client area as its icon wherever the desktop
// shows one: the window's own icon (_NET_WM_ICON for taskbars and window
// lists, an ICCCM icon window for window managers that draw icons
// themselves) and a tray icon, as a StatusNotifierItem or in an XEmbed tray,
// whichever tray there is, whenever there is one. On Wayland a window has no
// icon of its own, so the tray is the only place.
#pragma once

#include "shell_host.h"
#include "tip_pacer.h"
#include "tray_clicks.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace pelmar {

class IconPlaces;
class DesktopNotification;
class IconWindow;
class NotifierItem;
class XEmbedTray;

// Where a minimized window is seen.
enum class MinimizedPlace {
    windowIcon, // the window manager shows the window's icon
    tray,       // only the tray: the window itself is hidden
    nowhere,    // neither: the window stays restored instead
};

class IconPresenter : public QObject {
public:
    // Presents widget's icon; host is the window's USER, asked about the
    // window and told what the user did on the icon.
    IconPresenter(std::unique_ptr<ShellHost> host, QWidget& widget);
    ~IconPresenter() override;
    IconPresenter(const IconPresenter&) = delete;
    IconPresenter& operator=(const IconPresenter&) = delete;

    // The presenter of a window's icon; none for a window without one.
    static IconPresenter* of(HWND hWnd);

    // Sends image as the icon, unless it is the image already shown.
    void present(const QImage& image);
    void setTrayVisible(bool visible);
    MinimizedPlace minimizedPlace() const;
    // Whether a window manager runs (where one does not, a minimized window
    // is seen nowhere but in a tray), and that it may have come or gone.
    bool windowManagerRuns() const;
    void windowManagerMayHaveChanged();
    // The tray icon's tooltip; empty for the window's title. Kept, so that
    // every tray the icon comes into later says the same. It goes out as the
    // pacer lets it (tip_pacer.h), with the summary given last.
    void setTip(const QString& text);
    // What the icon says to screen readers in one sentence; it goes out with
    // the next tip.
    void setSummary(const QString& text);
    // A reading's band changed: the next tip goes out at once.
    void sendTipsAtOnce();
    // The window's state, whether it takes input, or its system menu
    // changed: the tray's copy of the menu follows.
    void windowStateChanged();
    // The window's native window was made (or made again).
    void nativeWindowCreated();
    // Once per sample, whatever the window's state.
    void tick();

    TrayClicks& clicks() { return trayClicks_; }
    // Where a StatusNotifierItem tray only reports "activate".
    void activated();

    // The tray item's balloon, shown as a desktop notification with the icon's
    // image; what the user does with it is posted to the window as the
    // callback message (none while it is 0), wParam 0 and lParam an NIN_ code.
    void setCallbackMessage(UINT message) { callbackMessage_ = message; }
    void showBalloon(const QString& title, const QString& text, DWORD infoFlags);

private:
    void sendTrayTip();
    void sendWaitingTexts();
    void showTrays();
    void openMenu();
    void restoreOrRaise();
    QImage chartNow() const;

    std::unique_ptr<ShellHost> host_;
    QWidget& widget_;
    QImage lastSent_;
    bool trayWanted_ = false;
    QString tipText_;
    QString summary_;
    QString sentTip_;
    QString sentSummary_;
    bool urgent_ = false;
    TipPacer pacer_;
    MinimizedPlace lastPlace_ = MinimizedPlace::windowIcon;
    TrayClicks trayClicks_;
    std::unique_ptr<IconWindow> iconWindow_;
    std::unique_ptr<NotifierItem> notifier_;
    std::unique_ptr<XEmbedTray> xembed_;
    // Where the icon, its tip and whether a tray shows it are sent; made on
    // the three above, and so gone before them.
    std::unique_ptr<IconPlaces> places_;
    UINT callbackMessage_ = 0;
    std::unique_ptr<DesktopNotification> balloon_; // made at the first balloon
};

} // namespace pelmar
