// Measuring one axis of the chart.
#pragma once

#include "pelmar.h"

// Axis indices 0 to 4 are the fixed axes; 5 + k is hard drive k (C: for 0).
#define AXIS_FREE_MEMORY 0
#define AXIS_LARGEST_BLOCK 1
#define AXIS_TIMER 2
#define AXIS_DISK_PROBE 3
#define AXIS_TASKS 4
#define AXIS_FIRST_DRIVE 5

AxisValue SampleAxis(SHORT nAxis);
