#include "surface.h"

#include <map>

namespace pelmar {
namespace {

std::map<HWND, WindowSurface>& surfaces() {
    static std::map<HWND, WindowSurface> all;
    return all;
}

} // namespace

WindowSurface& createSurface(HWND hWnd, QSize size) {
    WindowSurface& surface = surfaces()[hWnd];
    surface.image = QImage(size, QImage::Format_RGB32);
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
