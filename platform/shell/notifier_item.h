// The icon as a StatusNotifierItem on the session bus, with its menu
// exported as a com.canonical.dbusmenu: the tray of most current desktops,
// and the only one on Wayland. It registers with the StatusNotifierWatcher
// whenever one appears, and again after it restarts. Every call to the bus is
// asynchronous; a registration that gets no answer is dropped and tried again
// at the next tick.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace pelmar {

struct TrayMenuEntry {
    unsigned command = 0;
    QString text; // with '&' before the mnemonic
    bool separator = false;
    bool enabled = true;
};

class NotifierItem {
public:
    struct Hooks {
        std::function<void()> activate;
        std::function<void()> contextMenu;
        std::function<std::vector<TrayMenuEntry>()> menu;
        std::function<void(unsigned command)> chosen;
        // The item came into a tray or left it.
        std::function<void()> trayChanged;
    };

    NotifierItem(const QString& title, Hooks hooks);
    ~NotifierItem();
    NotifierItem(const NotifierItem&) = delete;
    NotifierItem& operator=(const NotifierItem&) = delete;

    // Registered with a watcher that answered.
    bool inTray() const;
    // A registration is under way: whether a tray takes the item is not known yet.
    bool deciding() const;

    void setImage(const QImage& image);
    void setToolTip(const QString& text);
    void setActive(bool active);
    // The menu's entries may have changed (the window's state did).
    void menuChanged();
    // Once per sample: a registration dropped for want of an answer is tried again.
    void tick();

    class Bus;

private:
    std::unique_ptr<Bus> bus_;
};

// The dbusmenu label of a menu text: '&' marks the mnemonic as '_' does there.
QString menuLabel(const QString& text);

} // namespace pelmar
