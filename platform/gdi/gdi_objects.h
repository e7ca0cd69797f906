// What the GDI layer has handed out, for tests that check a caller released
// everything it made, and a way to make the next allocations fail so that a
// caller's failure path can be exercised. Not part of the platform's API.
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

// The next n requests for a new DC, bitmap, brush or pen fail as if memory
// had run out (the API returns NULL); 0 cancels what is left of an earlier
// request.
void failNextGdiAllocations(int n);

} // namespace pelmar
