// When to alert and what the alert says. The rest between alerts of one
// axis is measured in ticks of GetTickCount, so it is right across the
// counter's wrap.
#include "alert.h"

#include "chart.h"
#include "readout.h"

#include <stdio.h>
#include <string.h>

BOOL IsRedValue(AxisValue v) {
    return !(v > YELLOW_ABOVE); // a value that is not a number is red too
}

static void SeeAsBaseline(AXISALERT* lpAxis, AxisValue v) {
    lpAxis->bRed = IsRedValue(v);
    lpAxis->bHeld = lpAxis->bRed;
    lpAxis->dwOutSince = 0;
}

static BOOL Rested(const AXISALERT* lpAxis, DWORD dwNow) {
    return (DWORD)(dwNow - lpAxis->dwOutSince) >= ALERT_REST_MS;
}

void AlertBaseline(ALERTSTATE* lpState, const AxisValue* pValues, WORD nAxes) {
    WORD i;

    if (nAxes > MAX_AXES)
        nAxes = MAX_AXES;
    for (i = 0; i < nAxes; i++)
        SeeAsBaseline(&lpState->axes[i], pValues[i]);
    lpState->nAxes = nAxes;
}

// One axis at one tick; TRUE when it entered red and may alert.
static BOOL AxisDue(AXISALERT* lpAxis, AxisValue v, DWORD dwNow) {
    BOOL bRed = IsRedValue(v);
    BOOL bDue = FALSE;

    if (bRed && !lpAxis->bRed) {
        // Out of red long enough since it last alerted, measured to this
        // tick: a long sample interval may show no tick in between.
        if (lpAxis->bHeld && Rested(lpAxis, dwNow))
            lpAxis->bHeld = FALSE;
        if (!lpAxis->bHeld) {
            bDue = TRUE;
            lpAxis->bHeld = TRUE;
        }
    } else if (!bRed && lpAxis->bRed) {
        lpAxis->dwOutSince = dwNow;
    } else if (!bRed && lpAxis->bHeld && Rested(lpAxis, dwNow)) {
        lpAxis->bHeld = FALSE; // rested: the counter may wrap before it turns red again
    }
    lpAxis->bRed = bRed;
    return bDue;
}

WORD AlertsDue(ALERTSTATE* lpState, const AxisValue* pValues, WORD nAxes, DWORD dwNow,
               BOOL* lpbDue) {
    WORD nDue = 0;
    WORD i;

    for (i = 0; i < nAxes; i++)
        lpbDue[i] = FALSE;
    if (nAxes > MAX_AXES)
        nAxes = MAX_AXES;
    for (i = 0; i < nAxes; i++) {
        if (i >= lpState->nAxes)
            SeeAsBaseline(&lpState->axes[i], pValues[i]); // a drive the chart just got
        else if (AxisDue(&lpState->axes[i], pValues[i], dwNow)) {
            lpbDue[i] = TRUE;
            nDue++;
        }
    }
    lpState->nAxes = nAxes;
    return nDue;
}

// The names of the due axes, "Free memory, C:"; FALSE when they do not all
// fit in cbNames.
static BOOL DueNames(const BOOL* lpbDue, WORD nAxes, LPSTR lpszNames, WORD cbNames) {
    char szName[AXIS_NAME_SIZE];
    size_t cch = 0;
    size_t cchName;
    WORD i;

    lpszNames[0] = '\0';
    for (i = 0; i < nAxes; i++) {
        if (!lpbDue[i])
            continue;
        AxisName((SHORT)i, szName, sizeof(szName));
        cchName = strlen(szName);
        if (cch + (cch > 0 ? 2 : 0) + cchName + 1 > cbNames)
            return FALSE;
        if (cch > 0) {
            memcpy(lpszNames + cch, ", ", 2);
            cch += 2;
        }
        memcpy(lpszNames + cch, szName, cchName + 1);
        cch += cchName;
    }
    return TRUE;
}

// "Pelmar Graph: C: low"; where the names do not fit, how many axes.
static void AlertTitle(const BOOL* lpbDue, WORD nAxes, LPSTR lpszTitle, WORD cbTitle) {
    char szNames[READOUT_LINE_SIZE];
    WORD nDue = 0;
    WORD i;

    if (DueNames(lpbDue, nAxes, szNames, sizeof(szNames)) &&
        snprintf(lpszTitle, cbTitle, "%s: %s low", ALERT_TITLE, szNames) < (int)cbTitle)
        return;
    for (i = 0; i < nAxes; i++)
        if (lpbDue[i])
            nDue++;
    snprintf(lpszTitle, cbTitle, "%s: %u axes low", ALERT_TITLE, (unsigned)nDue);
}

// The readout lines of the due axes, one a line, as many whole lines as fit.
static void AlertText(const BOOL* lpbDue, const AxisValue* pValues, WORD nAxes, LPSTR lpszText,
                      WORD cbText) {
    char szLine[READOUT_LINE_SIZE];
    size_t cch = 0;
    size_t cchLine;
    WORD i;

    lpszText[0] = '\0';
    for (i = 0; i < nAxes; i++) {
        if (!lpbDue[i])
            continue;
        AxisReading((SHORT)i, pValues[i], szLine, sizeof(szLine));
        cchLine = strlen(szLine);
        if (cch + (cch > 0 ? 1 : 0) + cchLine + 1 > cbText)
            return;
        if (cch > 0)
            lpszText[cch++] = '\n';
        memcpy(lpszText + cch, szLine, cchLine + 1);
        cch += cchLine;
    }
}

void AlertMessage(const BOOL* lpbDue, const AxisValue* pValues, WORD nAxes, LPSTR lpszTitle,
                  WORD cbTitle, LPSTR lpszText, WORD cbText) {
    if (cbTitle > 0)
        AlertTitle(lpbDue, nAxes, lpszTitle, cbTitle);
    if (cbText > 0)
        AlertText(lpbDue, pValues, nAxes, lpszText, cbText);
}
