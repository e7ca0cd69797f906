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
};

// Gives hWnd a client area of the given size, white, and returns it. A
// second call for the same window replaces the size, keeping the callback.
WindowSurface& createSurface(HWND hWnd, QSize size);
// The client area of hWnd, or null for a window that has none.
WindowSurface* findSurface(HWND hWnd);
void destroySurface(HWND hWnd);

} // namespace pelmar
