// The icon in an XEmbed system tray (tint2, lxpanel, stalonetray and the
// like): a small window of ours that the tray manager owning the selection
// _NET_SYSTEM_TRAY_S<screen> embeds. The manager is followed, not polled: its
// MANAGER announcement on the root window says a tray appeared, and the
// destruction of its window says it went away. Any client may send such an
// announcement, so it counts only when the window it names owns the
// selection; the icon window is mapped only once a tray has taken it in.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace pelmar {

class X11EventWatch;
struct X11ClientIds;

// Whether the window a MANAGER announcement names is a tray manager to dock
// in: it owns the selection now (owner, as the server answers) and is not a
// window of this process, whose event masks are Qt's. A window of none is
// never one, even while the selection has no owner.
bool isTrayManager(std::uint32_t named, std::uint32_t owner, const X11ClientIds& ours);

// The chart as a tray slot of side pixels (device pixels, square) shows it:
// the chart itself at its own size, else scaled smoothly, so that its one
// pixel wide outline stays a ring in a slot smaller than the chart, where
// dropping pixels would break it into dots.
QImage slotPicture(const QImage& chart, int side);

class XEmbedTray {
public:
    struct Hooks {
        std::function<void()> click;       // primary button pressed and released
        std::function<void()> context;     // secondary button
        std::function<void()> trayChanged; // a manager appeared or went away
    };

    explicit XEmbedTray(Hooks hooks);
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray&) = delete;
    XEmbedTray& operator=(const XEmbedTray&) = delete;

    bool managerPresent() const { return manager_ != 0; }
    // Docks the icon in the tray, or takes it out.
    void setDocked(bool docked);
    bool docked() const { return icon_ != nullptr; }
    void setImage(const QImage& image);
    void setToolTip(const QString& text);
    // The embedded window, while docked.
    QWidget* iconWidget() const;

private:
    class IconWidget;

    std::uint32_t selectionOwner() const;
    void followOwner(std::uint32_t named);
    void watchManager(std::uint32_t window);
    void managerGone();
    void dock();
    void reparented(std::uint32_t window, std::uint32_t parent);
    void iconNeedsPaint(std::uint32_t window);
    bool handleEvent(const void* event);

    Hooks hooks_;
    std::unique_ptr<X11EventWatch> events_;
    std::uint32_t selection_ = 0;
    std::uint32_t root_ = 0;
    std::uint32_t manager_ = 0;
    bool wanted_ = false;
    QImage image_;
    QString toolTip_;
    std::unique_ptr<IconWidget> icon_;
};

} // namespace pelmar
