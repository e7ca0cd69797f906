// The X events USER cares about, for the parts of USER that look at them
// without speaking X: the keyboard focus moved while a popup held it, a
// window of ours destroyed by another client, and a window of ours the
// server shows on the screen. Without X nothing arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pelmar {

class X11EventWatch;

// While it exists, on X, the notices that the keyboard focus left a window while a
// grab lasted are dropped before Qt sees them. Under a window manager whose
// focus follows the pointer (twm), the pointer coming onto a popup moves the
// focus from the window below; Qt would take that for the application being
// left and close every popup. While the popup's grab lasts the focus is not
// the user's to move.
class GrabbedFocusKeeper {
public:
    GrabbedFocusKeeper();
    ~GrabbedFocusKeeper();
    GrabbedFocusKeeper(const GrabbedFocusKeeper&) = delete;
    GrabbedFocusKeeper& operator=(const GrabbedFocusKeeper&) = delete;

private:
    std::unique_ptr<X11EventWatch> watch_;
};

// From now on, for the application's life, calls gone with the id of every
// window whose destruction is reported to itself (a native window of ours
// that another client, or we, destroyed). Called once; the events go on to Qt.
void watchDestroyedWindows(std::function<void(std::uint32_t window)> gone);

// From now on, for the application's life, calls shown with the id of every
// top-level window of ours that is mapped and viewable on the screen: with no
// window manager (none ran, or the one that ran ended and the server mapped
// its windows again) a window asked to be minimized is shown all the same.
// Called once; the events go on to Qt.
void watchShownWindows(std::function<void(std::uint32_t window)> shown);

} // namespace pelmar
