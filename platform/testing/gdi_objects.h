// What the GDI layer has handed out, for tests that check a caller released
// everything it made, and a way to make the next allocations fail so that a
// caller's failure path can be exercised. Test support only: defined in the
// platform_testing library, never linked into the program.
#pragma once

namespace pelmar {

// Live objects by kind, stock objects excluded. A DC counts whether it came
// from GetDC or CreateCompatibleDC.
struct GdiCounts {
    int dcs = 0;
    int bitmaps = 0;
    int brushes = 0;
    int pens = 0;

    friend bool operator==(const GdiCounts&, const GdiCounts&) = default;
};

GdiCounts liveGdiObjects();

// After the next `after` requests for a new DC, bitmap, brush or pen have
// succeeded, the n requests that follow fail as if memory had run out (the
// API returns NULL). A call replaces what is left of an earlier one; n = 0
// cancels it.
void failNextGdiAllocations(int n, int after = 0);

} // namespace pelmar
