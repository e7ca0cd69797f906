/*
 * Keeps one record per window handle in a function-local static map, whose nodes stay put, so a
 * returned reference or pointer holds until destroySurface erases that handle.
 */
#include "surface.h"

#include <map>

namespace pelmar {
namespace {

std::map<HWND, WindowSurface>& surfaces() {
    static std::map<HWND, WindowSurface> all;
    return all;
}

} // namespace

WindowSurface& surfaceRecord(HWND hWnd) {
    return surfaces()[hWnd];
}

WindowSurface& createSurface(HWND hWnd, QSize size) {
    WindowSurface& surface = surfaces()[hWnd];
    // The old pixels go first, so that a window that grows never holds
    // both sizes at once.
    surface.image = QImage();
    surface.back = QImage();
    if (surface.allocate) {
        surface.image = surface.allocate(size);
        surface.back = surface.image.isNull() ? QImage() : surface.allocate(size);
    }
    // A null back decides alone: if allocate gives the first set but not the second, the first is
    // dropped too and ordinary memory takes its place.
    surface.twoSets = !surface.back.isNull();
    if (!surface.twoSets) {
        surface.back = QImage();
        surface.image = QImage(size, QImage::Format_RGB32);
    }
    surface.image.fill(Qt::white);
    return surface;
}

WindowSurface* findSurface(HWND hWnd) {
    auto found = surfaces().find(hWnd);
    return found == surfaces().end() ? nullptr : &found->second;
}

void destroySurface(HWND hWnd) {
    surfaces().erase(hWnd);
}

} // namespace pelmar
