// When the tray's texts (its tip, the item's ToolTip, what the icon says to
// screen readers) may go out. A tray shows a new tip again, and some hosts
// read the whole item again, at every change; readings that change at most
// samples would keep a tip on top of the tray's own menu and make icons
// flash. So a change goes out at once when a reading's band changed, and
// otherwise no sooner than a pause after the last that went out; nothing
// goes out while a menu is open, and what waits goes out once it closed.
#pragma once

#include <chrono>
#include <optional>

namespace pelmar {

class TipPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds pause{2000};

    // Whether texts waiting may go out at now: urgent when a band changed
    // since the last went out.
    bool mayGo(Clock::time_point now, bool urgent, bool menuOpen) const;
    // Texts went out at now.
    void went(Clock::time_point now) { last_ = now; }

private:
    std::optional<Clock::time_point> last_;
};

} // namespace pelmar
