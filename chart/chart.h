// The polar wedge chart: every axis sampled, then drawn off-screen and copied
// into the window in one transfer.
#pragma once

#include "pelmar.h"

// Values above these fill a wedge green, then yellow; any other is red.
#define GREEN_ABOVE 0.75
#define YELLOW_ABOVE 0.4

void DrawChart(HWND hWnd);

// The number of axes of the chart DrawChart last drew; its text may hold
// fewer lines, when it had no room for them all.
extern WORD nChartAxes;
// The values of the chart last drawn, for the axes that can have a reading
// (the first chartAxes of them); none before the first. The axes of drives
// past Z: always read as failed and are not kept.
extern AxisValue chartValues[MAX_AXES];
extern WORD chartAxes;
// Tells the layer what the chart of nAxes values just drawn on a client
// area of W x H shows, for screen readers and the tray, and announces each
// axis whose band changed since the last chart of the window.
void DescribeChart(HWND hWnd, const AxisValue* pValues, WORD nAxes, INT W, INT H);

// The status brush for a value: green above GREEN_ABOVE, yellow above
// YELLOW_ABOVE, red otherwise (a value that is not a number too).
HBRUSH WedgeBrush(AxisValue v);
