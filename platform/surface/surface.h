// The pixels of a window's client area, shared between USER, which owns the
// windows, and GDI, which draws into them through a window DC.
#pragma once

#include "windows.h"

#include <QImage>
#include <functional>

namespace pelmar {

struct WindowSurface {
    QImage image; // the client area, QImage::Format_RGB32, top-left origin
    // Called after drawing through a window DC changed the pixels, so that
    // the window (or its icon) can show them.
    std::function<void()> changed;
    // Where the window can be shown from memory it shares with the display:
    // pixels for a client area of a size there, or a null image. Unset for
    // other windows, whose pixels are ordinary memory.
    std::function<QImage(QSize)> allocate;
    // The window has two sets of such pixels, image, the one shown, and
    // back, for the next picture: the first bitmap compatible with the
    // window and of its size is drawn in back. From then on the two take
    // turns as GDI's spare pixels: a copy of the whole bitmap into the
    // window lets the set shown go, and the next bitmap of that size takes
    // it. So no picture is copied on its way to the display, and none is
    // drawn in pixels being shown.
    bool twoSets = false;
    QImage back;
};

// The surface record of hWnd, made empty (no client area) if it has none,
// for its callbacks to be set before createSurface.
WindowSurface& surfaceRecord(HWND hWnd);
// Gives hWnd a client area of the given size, white, and returns it. A
// second call for the same window replaces the size, keeping the callbacks.
// Its pixels come from allocate where that gives them for the size, two
// sets; otherwise from ordinary memory, one set.
WindowSurface& createSurface(HWND hWnd, QSize size);
// The client area of hWnd, or null for a window that has none.
WindowSurface* findSurface(HWND hWnd);
void destroySurface(HWND hWnd);

} // namespace pelmar
