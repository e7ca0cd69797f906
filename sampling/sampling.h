// Measuring one axis of the chart, and working a reading back from the value.
#pragma once

#include "pelmar.h"

// The axes are numbered as the axis table in pelmar.h says.
AxisValue SampleAxis(SHORT nAxis);

// Each axis's value is a formula of its reading, and SampleAxis uses the
// formulas below. Beside each is its inverse, with which the readout works
// the reading back from a value drawn; an inverse answers FALSE for a value
// its formula never gives.

// Free memory and the largest block: the reading's share of a reference
// level in bytes. A reference of 0 asks for nothing, so any reading meets it.
AxisValue ShareOf(DWORD dwReading, DWORD dwReference);
// The largest block is held at 1.0 above its reference.
AxisValue HeldShareOf(DWORD dwReading, DWORD dwReference);
// TRUE when the value v of axis nAxis stands for its reference or more
// rather than for exactly the reference: the largest block's 1.0.
BOOL ShareHeldAtOne(SHORT nAxis, AxisValue v);
// A reference level in whole kB, as a share is given in.
DWORD KilobytesOf(DWORD dwBytes);

// Timer punctuality: the interval over the time that passed since the
// timer was armed; 1.0 when no time passed.
AxisValue TimerValue(WORD wInterval, DWORD dwElapsed);
// The time that passed, in tenths of the interval.
BOOL TimerTenthsOf(AxisValue v, double FAR* lpdTenths);

// The disk probe: 1 / (k + 1) for a probe of k whole steps of PROBE_STEP_MS.
AxisValue ProbeValue(DWORD dwSpent);
// The whole steps the probe took, before rounding.
BOOL ProbeStepsOf(AxisValue v, double FAR* lpdSteps);
// The milliseconds from which a probe takes dwSteps whole steps: a probe of
// k steps took from ProbeStepMs(k) to ProbeStepMs(k + 1) - 1 ms.
DWORD ProbeStepMs(DWORD dwSteps);

// Task headroom: the reference less the running tasks, per TASK_SCALE
// tasks, with its sign, so that more tasks than the reference read as exhausted.
AxisValue TaskHeadroom(WORD wMaxTasks, UINT nTasks);
// The running tasks, rounded to the nearest count.
BOOL TasksRunningOf(AxisValue v, WORD wMaxTasks, LONG FAR* lplRunning);

// A drive: its free clusters over all its clusters; one with none has no
// room.
AxisValue DriveShare(WORD wAvailable, WORD wTotal);
