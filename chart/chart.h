// The polar wedge chart: every axis sampled, then drawn off-screen and copied
// into the window in one transfer.
#pragma once

#include "pelmar.h"

// Values above these fill a wedge green, then yellow; any other is red.
#define GREEN_ABOVE 0.75
#define YELLOW_ABOVE 0.4

void DrawChart(HWND hWnd);

// The values of the chart last drawn, axis by axis; none before the first.
extern AxisValue chartValues[MAX_AXES];
extern WORD chartAxes;

// The status brush for a value: green above GREEN_ABOVE, yellow above
// YELLOW_ABOVE, red otherwise (a value that is not a number too).
HBRUSH WedgeBrush(AxisValue v);
