// Seams: the points where a test steps into the layer, to make a request
// fail or to watch a call. The program installs none, and then every seam is
// the test of a null pointer and the layer does what it always does; the
// test support library (platform/testing) installs them.
#pragma once

#include "windows.h"

#include <optional>

namespace pelmar {

class Seams {
public:
    virtual ~Seams() = default;
    // Whether this request is to fail as if the system had run out: asked
    // once per RegisterClass and per CreateWindow.
    virtual bool failRegisterClass() = 0;
    virtual bool failCreateWindow() = 0;
    // A desktop a test pretends to be on, whatever Qt's platform and tray
    // are: empty for the real one, otherwise Wayland, with a tray (true) or
    // without one (false).
    virtual std::optional<bool> pretendWayland() const = 0;
    // Sees every message that reaches DefWindowProc for a window.
    virtual void defWindowProcCalled(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The installed seams, or null.
inline Seams*& installedSeams() {
    static Seams* installed = nullptr;
    return installed;
}

} // namespace pelmar
