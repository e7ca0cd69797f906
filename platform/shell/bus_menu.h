// The system menu on the session bus as a com.canonical.dbusmenu, the menu a
// StatusNotifierItem names. A tray reads its layout and sends back the
// clicks; whatever it asks about is the menu as it is now, and a click acts
// only on an item the window offers now, whatever layout the tray read
// before. The layout is built once per change, so that answering a call
// costs no more than sending what was built.
#pragma once

#include "shell_host.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusConnection;
class QDBusMessage;

namespace pelmar {

class BusObject;

class BusMenu {
public:
    struct Hooks {
        std::function<std::vector<TrayMenuEntry>()> menu; // the entries as they are now
        std::function<void(unsigned command)> chosen;
    };

    BusMenu(const QDBusConnection& connection, Hooks hooks);
    ~BusMenu();
    BusMenu(const BusMenu&) = delete;
    BusMenu& operator=(const BusMenu&) = delete;

    bool exportAt(const QString& path);
    // Brings the layout up to the menu as it is now; true, and LayoutUpdated
    // sent, when it changed.
    bool refresh();
    std::uint64_t calls() const;
    // Whether the tray said it shows the menu (its "opened" event on the
    // menu) and has not said it closed it or clicked an item since.
    bool saidOpen() const;
    // How long since the tray asked to show the menu (AboutToShow), as some
    // trays do instead of saying it opened, if it has not said it closed it
    // or clicked an item since. Either is forgotten after a minute, for a
    // tray that never says it closed the menu.
    std::optional<std::chrono::steady_clock::duration> askedToShowFor() const;

private:
    struct Layout;

    void getLayout(const QDBusMessage& call);
    void getGroupProperties(const QDBusMessage& call);
    void getProperty(const QDBusMessage& call);
    void event(const QDBusMessage& call);
    void eventGroup(const QDBusMessage& call);
    void aboutToShow(const QDBusMessage& call);
    void aboutToShowGroup(const QDBusMessage& call);
    bool knownId(int id) const;
    void choose(int id);
    void opened(int id, const QString& eventId);

    Hooks hooks_;
    std::unique_ptr<BusObject> object_;
    std::unique_ptr<Layout> layout_;
    uint revision_ = 1;
    std::optional<std::chrono::steady_clock::time_point> saidOpenAt_;
    std::optional<std::chrono::steady_clock::time_point> askedAt_;
};

// The dbusmenu label of a menu text: '&' marks the mnemonic as '_' does there.
QString menuLabel(const QString& text);

} // namespace pelmar
