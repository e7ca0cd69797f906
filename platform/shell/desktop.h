// The desktop the program is on, as far as where a minimized window can be
// seen there: whether the window manager shows a window's own icon, and
// where it does not, whether a tray shows the item. The shell asks the
// desktop it runs on; a test may put another in its place.
#pragma once

#include <memory>

namespace pelmar {

class NotifierItem;

class Desktop {
public:
    virtual ~Desktop() = default;
    // Whether minimized windows are shown by their own icons.
    virtual bool showsWindowIcons() const = 0;
    // Whether a tray shows item, on a desktop that shows no window icons.
    virtual bool trayShows(const NotifierItem& item) const = 0;
    // Whether a window manager runs: where none does, a window asked to be
    // minimized is simply shown, and no icon of it is seen.
    virtual bool windowManagerRuns() const { return true; }
    // The window manager may have come or gone since it was last asked about.
    virtual void windowManagerMayHaveChanged() const {}
};

// The desktop in use.
const Desktop& desktop();
// Puts desktop (not null) in place of the one in use and returns that one.
std::unique_ptr<Desktop> replaceDesktop(std::unique_ptr<Desktop> desktop);

} // namespace pelmar
