// Alert When Red: when a wedge enters red, one notification, and no more for
// that axis until it has been out of red for a while, so that a reading
// flapping around its threshold alerts once.
#pragma once

#include "pelmar.h"

#define ALERT_REST_MS 60000UL // out of red this long before an axis alerts again
#define ALERT_TITLE "Pelmar Graph"

typedef struct tagAXISALERT {
    BOOL bRed;        // red at the last tick seen
    BOOL bHeld;       // alerted, or red at the baseline, and not rested since
    DWORD dwOutSince; // the tick it was first seen out of red after being red
} AXISALERT;

typedef struct tagALERTSTATE {
    WORD nAxes; // the axes seen; 0 until the first baseline
    AXISALERT axes[MAX_AXES];
} ALERTSTATE;

// Whether a value's wedge is red, as the chart fills it.
BOOL IsRedValue(AxisValue v);

// Takes the values as the baseline: an axis red now sends nothing until it
// has been out of red for ALERT_REST_MS. With no values (nothing drawn yet)
// the next tick's values are the baseline.
void AlertBaseline(ALERTSTATE* lpState, const AxisValue* pValues, WORD nAxes);

// One tick's values: marks in lpbDue (nAxes entries) the axes that entered
// red and may alert, and returns how many. The first tick after a baseline
// without values, and an axis not seen before, are a baseline.
WORD AlertsDue(ALERTSTATE* lpState, const AxisValue* pValues, WORD nAxes, DWORD dwNow,
               BOOL* lpbDue);

// The notification for the axes marked in lpbDue: the title names them
// ("Pelmar Graph: C: low"), the text is their readout lines.
void AlertMessage(const BOOL* lpbDue, const AxisValue* pValues, WORD nAxes, LPSTR lpszTitle,
                  WORD cbTitle, LPSTR lpszText, WORD cbText);
