// Where a new top-level window stands before its first map, for a window
// the program gave no position (CW_USEDEFAULT). No position is asked for:
// WM_NORMAL_HINTS carries neither PPosition nor USPosition, so a window
// manager that places windows places it. A window manager that does not
// (twm, for a window that starts iconic) keeps it where it was created;
// there it stands cascaded below the windows of the same program already on
// the screen, its frame on the screen and its icon beside theirs, as the
// windows Windows places for CW_USEDEFAULT do. Without X nothing is done.
#pragma once

#include <cstdint>

namespace pelmar {

// The position of the n-th window of a program already on the screen, on a
// screen of the given size: steps of 32 pixels down and to the right from
// 32, 32, back to the start before a window of width x height would leave
// the screen.
struct CascadePoint {
    int x = 0;
    int y = 0;
};
CascadePoint cascadePoint(int n, int width, int height, int screenWidth, int screenHeight);

// Moves window (a top-level window of ours, not yet mapped) to its place in
// the cascade of the windows with its class and title on the screen.
void placeUnpositionedWindow(std::uint32_t window);

} // namespace pelmar
