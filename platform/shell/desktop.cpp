#include "desktop.h"

#include "notifier_item.h"
#include "x11_display.h"

#include <QGuiApplication>

#include <optional>
#include <utility>

namespace pelmar {

namespace {

class SystemDesktop final : public Desktop {
public:
    // A Wayland compositor neither shows a client's own window icon nor tells
    // a client that its window was minimized, and no client can undo that.
    // On X only a window manager shows icons.
    bool showsWindowIcons() const override {
        return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
               windowManagerRuns();
    }
    // Asked of the server once, and again after USER was told the window
    // manager may have changed: a window state asked for, or a window of
    // ours shown that was minimized. Not at every tick.
    bool windowManagerRuns() const override {
        if (!windowManagerRuns_) {
            windowManagerRuns_ = x11WindowManagerRuns();
        }
        return *windowManagerRuns_;
    }
    void windowManagerMayHaveChanged() const override { windowManagerRuns_.reset(); }
    // While the watcher has not answered yet, the tray is taken to be there.
    bool trayShows(const NotifierItem& item) const override {
        return item.inTray() || item.deciding();
    }

private:
    mutable std::optional<bool> windowManagerRuns_;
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
