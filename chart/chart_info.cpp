// The chart as screen readers and the tray are told it: each axis's sector
// with its name and line, the whole text and a sentence of it, and an
// announcement for each axis whose band changed. A change within a band is
// read when asked for, never announced.
#include "chart.h"

#include "geometry.h"
#include "readout.h"

#include <winable.h>

#include <new>

#define SUMMARY_SIZE 512

// The bands of the chart last told, and the window it was told of; nLastAxes
// is 0 before the first, when there is no change to announce.
static HWND hwndLastTold;
static WORD wLastBands[FIXED_AXES + MAX_DRIVE_AXES];
static WORD nLastAxes;

// Each part's sector, name and line, and each axis's band into pBands. The
// lines are the readout's, made this tick; one the readout had no room for
// is made again.
static void FillParts(CHARTPART* pParts, WORD* pBands, const AxisValue* pValues, WORD nAxes, INT W,
                      INT H) {
    WEDGE wedge;
    WORD i;

    for (i = 0; i < nAxes; i++) {
        NextWedge(i, nAxes, pValues[i], W, H, &wedge);
        KeptSectorBox(i, &wedge, nAxes, W, H, &pParts[i].rcBounds);
        AxisName((SHORT)i, pParts[i].szName, sizeof(pParts[i].szName));
        if (ReadoutLine(szReadout, (WORD)(i + 1), pParts[i].szText, sizeof(pParts[i].szText)))
            pBands[i] = LineBand(pParts[i].szText);
        else
            pBands[i] =
                AxisReading((SHORT)i, pValues[i], pParts[i].szText, sizeof(pParts[i].szText));
    }
}

// Announces every axis told before whose band is not the one told then, and
// keeps the bands for the next chart.
static void AnnounceBandChanges(HWND hWnd, const WORD* pBands, WORD nAxes) {
    WORD i;

    if (hWnd != hwndLastTold)
        nLastAxes = 0;
    for (i = 0; i < nAxes; i++) {
        if (i < nLastAxes && pBands[i] != wLastBands[i])
            NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hWnd, OBJID_CLIENT, (LONG)i + 1);
        wLastBands[i] = pBands[i];
    }
    hwndLastTold = hWnd;
    nLastAxes = i;
}

void DescribeChart(HWND hWnd, const AxisValue* pValues, WORD nAxes, INT W, INT H) {
    char szSummary[SUMMARY_SIZE];
    WORD wBands[FIXED_AXES + MAX_DRIVE_AXES];
    CHARTINFO info;
    CHARTPART* pParts;

    // Without room for the parts, screen readers keep the last chart told.
    if (nAxes > FIXED_AXES + MAX_DRIVE_AXES)
        nAxes = FIXED_AXES + MAX_DRIVE_AXES;
    pParts = new (std::nothrow) CHARTPART[nAxes > 0 ? nAxes : 1];
    if (pParts == NULL)
        return;
    FillParts(pParts, wBands, pValues, nAxes, W, H);
    ChartSummary(wBands, nAxes, szSummary, sizeof(szSummary));

    info.cbSize = sizeof(info);
    info.lpszText = szReadout;
    info.lpszSummary = szSummary;
    info.lpParts = pParts;
    info.nParts = nAxes;
    SetWindowChartInfo(hWnd, &info);
    delete[] pParts;

    AnnounceBandChanges(hWnd, wBands, nAxes);
}
