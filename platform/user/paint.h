// What is left to paint in a window (paint.cpp).
#pragma once

namespace pelmar {

struct Window;

// The whole client area is left to paint; erase: its background is erased first.
void invalidateWindow(Window& window, bool erase);

} // namespace pelmar
