// Where a window's icon presenter sends the icon: its pixels, the tip a tray
// shows over it, and whether a tray shows it at all. The shell's own places
// are the desktop's: the window's icon (_NET_WM_ICON and the ICCCM icon
// window, or Qt's window icon), the StatusNotifierItem and the XEmbed tray.
// They are made by a maker in use for every presenter; a test may put a maker
// of its own in place of the shell's (to watch what is sent) and hand each
// window's places on to the one it replaced, as USER's window parts are
// replaced.
#pragma once

#include "windows.h"

#include <QImage>
#include <QString>

#include <memory>

class QWidget;

namespace pelmar {

class IconWindow;
class NotifierItem;
class XEmbedTray;

class IconPlaces {
public:
    virtual ~IconPlaces() = default;
    // A new picture for the icon, wherever it is seen.
    virtual void setImage(const QImage& image) = 0;
    // The text a tray shows over the icon, and the one sentence that says
    // what it shows to a screen reader (empty for none).
    virtual void setTip(const QString& text, const QString& summary) = 0;
    // Whether a tray shows the icon. The window's own icon is seen as the
    // window is, and follows its state instead.
    virtual void setShown(bool shown) = 0;
};

// What a window's presenter made to show its icon on the desktop; the
// presenter keeps them, and they outlive the places made on them.
struct DesktopIcon {
    QWidget& window;
    NotifierItem& item;
    IconWindow* iconWindow = nullptr; // only on X11
    XEmbedTray* xembed = nullptr;     // only on X11
};

class IconPlacesMaker {
public:
    virtual ~IconPlacesMaker() = default;
    // The places hWnd's icon is sent to, shown through desktop's parts.
    virtual std::unique_ptr<IconPlaces> make(HWND hWnd, const DesktopIcon& desktop) = 0;
};

// The maker in use.
IconPlacesMaker& iconPlacesMaker();
// Puts maker (not null) in place of the one in use and returns that one.
std::unique_ptr<IconPlacesMaker> replaceIconPlacesMaker(std::unique_ptr<IconPlacesMaker> maker);

} // namespace pelmar
