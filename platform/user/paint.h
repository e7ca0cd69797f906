// What is left to paint in a window (paint.cpp).
#pragma once

#include <QRegion>

namespace pelmar {

struct Window;

// The whole client area is left to paint; erase: its background is erased first.
void invalidateWindow(Window& window, bool erase);
// Only part of it (client coordinates) joins what is left to paint.
void invalidateWindowPart(Window& window, const QRegion& part, bool erase);

} // namespace pelmar
