// The accessible objects of a top-level window USER made, as screen readers
// see them over AT-SPI (Qt bridges QAccessible to it): the window is a frame
// named by its title, minimized or not; its client area is a chart whose
// description is the window's text in words, with one child per part of the
// chart, named by what it stands for and described by its reading.
#pragma once

#include "windows.h"

namespace pelmar {

// Installs the factory that gives USER's windows these objects; once is
// enough, later calls do nothing.
void installWindowAccessibility();

// Tells screen readers that the description (or name) of the chart, or of
// its part number part (from 0), changed; part -1 is the chart itself.
void announceChartChange(HWND hWnd, int part, bool name);

} // namespace pelmar
