#include "desktop.h"

#include "notifier_item.h"

#include <QGuiApplication>

#include <utility>

namespace pelmar {

namespace {

class SystemDesktop final : public Desktop {
public:
    // A Wayland compositor neither shows a client's own window icon nor tells
    // a client that its window was minimized, and no client can undo that.
    bool showsWindowIcons() const override {
        return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    }
    // While the watcher has not answered yet, the tray is taken to be there.
    bool trayShows(const NotifierItem& item) const override {
        return item.inTray() || item.deciding();
    }
};

std::unique_ptr<Desktop>& desktopInUse() {
    static std::unique_ptr<Desktop> inUse = std::make_unique<SystemDesktop>();
    return inUse;
}

} // namespace

const Desktop& desktop() {
    return *desktopInUse();
}

std::unique_ptr<Desktop> replaceDesktop(std::unique_ptr<Desktop> desktop) {
    return std::exchange(desktopInUse(), std::move(desktop));
}

} // namespace pelmar
