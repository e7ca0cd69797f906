// Shared declarations of the monitor: the per-instance globals, the value
// type passed from the sampler to the chart, the axis table and the timer.
#pragma once

#include <windows.h>

#include "ids.h"

// A measurement of one axis; 1.0 stands for the axis's reference level.
typedef double AxisValue;

// The sample timer and the notice posted after every sample.
#define SAMPLE_TIMER 1
#define TICK_NOTICE 9999

// The axes in chart order: the fixed axes, then one per hard drive. Axis
// AXIS_FIRST_DRIVE + k is DOS drive FIRST_DRIVE + k (C: for k = 0); a drive
// past LAST_DRIVE (Z:) has no letter and reads as a failed drive.
#define AXIS_FREE_MEMORY 0
#define AXIS_LARGEST_BLOCK 1
#define AXIS_TIMER 2
#define AXIS_DISK_PROBE 3
#define AXIS_TASKS 4
#define FIXED_AXES 5
#define AXIS_FIRST_DRIVE FIXED_AXES
#define FIRST_DRIVE 3                                 // C:, as DOS numbers the drives
#define LAST_DRIVE 26                                 // Z:
#define MAX_DRIVE_AXES (LAST_DRIVE - FIRST_DRIVE + 1) // the drives that have a letter
#define MAX_AXES (FIXED_AXES + MAX_DRIVE_AXES)        // the axes that can have a reading

// Per-instance globals, alive for the whole run.
extern HINSTANCE hInst;
extern HBRUSH redBrush;
extern HBRUSH yellowBrush;
extern HBRUSH greenBrush;
extern DWORD lastArmTick; // GetTickCount when the sample timer was last armed
