// The icon as a StatusNotifierItem on the session bus, with its menu
// exported as a com.canonical.dbusmenu: the tray of most current desktops,
// and the only one on Wayland. It registers with the StatusNotifierWatcher
// whenever one appears, and again after it restarts, and it is in a tray
// only while the watcher says a host (a tray that shows items) is registered
// with it; otherwise the XEmbed tray keeps the icon. Every call to the bus is
// asynchronous; a call to the watcher that gets no answer is dropped and
// tried again at the next tick.
#pragma once

#include "bus_menu.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace pelmar {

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

    // Registered with a watcher that answered and has a host.
    bool inTray() const;
    // The watcher is being asked for the first time: whether a tray takes the
    // item is not known yet.
    bool deciding() const;

    void setImage(const QImage& image);
    // The tip's first line is the ToolTip's title, the rest its text, one
    // reading a line.
    void setToolTip(const QString& text);
    // The IconAccessibleDesc: what the icon says in one sentence. It has no
    // signal of its own; hosts read it with the next tip.
    void setAccessibleDesc(const QString& text);
    // Whether the tray shows the item's menu now.
    bool menuOpen() const;
    void setActive(bool active);
    // The menu's entries may have changed (the window's state did).
    void menuChanged();
    // Once per sample: a question to the watcher dropped for want of an
    // answer is asked again, and memory a burst of calls left behind is
    // given back.
    void tick();

    class Bus;

private:
    std::unique_ptr<Bus> bus_;
};

} // namespace pelmar
