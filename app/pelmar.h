// Shared declarations of the monitor: the per-instance globals, the value
// type passed from the sampler to the chart, and the command numbers.
#pragma once

#include <windows.h>

// A measurement of one axis; 1.0 stands for the axis's reference level.
typedef double AxisValue;

// System-menu commands and the notice posted after every sample.
#define IDM_ABOUT 100
#define IDM_SETUP 101
#define SAMPLE_TIMER 1
#define TICK_NOTICE 9999

// Per-instance globals, alive for the whole run.
extern HINSTANCE hInst;
extern HBRUSH redBrush;
extern HBRUSH yellowBrush;
extern HBRUSH greenBrush;
extern DWORD lastArmTick; // GetTickCount when the sample timer was last armed
