// DrawChart: samples every axis, paints the chart into a bitmap the size of
// the client area, and copies it into the window with one BitBlt, so the
// window never shows half a chart.
#include "chart.h"

#include "geometry.h"
#include "readout.h"
#include "sampling.h"
#include "settings.h"

#include <math.h>
#include <new>
#include <string.h>

AxisValue chartValues[MAX_AXES];
WORD chartAxes;

WORD nChartAxes;

HBRUSH WedgeBrush(AxisValue v) {
    if (v > GREEN_ABOVE)
        return greenBrush;
    if (v > YELLOW_ABOVE)
        return yellowBrush;
    return redBrush;
}

// One pie per axis, each where the geometry puts it.
static void PaintWedges(HDC hdcMem, const AxisValue* pValues, WORD nAxes, INT W, INT H) {
    WEDGE wedge;
    WORD i;

    for (i = 0; i < nAxes; i++) {
        SelectObject(hdcMem, WedgeBrush(pValues[i]));
        NextWedge(i, nAxes, pValues[i], W, H, &wedge);
        Pie(hdcMem, wedge.rcBox.left, wedge.rcBox.top, wedge.rcBox.right, wedge.rcBox.bottom,
            wedge.ptStart.x, wedge.ptStart.y, wedge.ptEnd.x, wedge.ptEnd.y);
    }
}

// The white background, the outline at the reference level 1.0 (with the
// memory DC's own black pen and white brush), and the wedges.
static void PaintChart(HDC hdcMem, const AxisValue* pValues, WORD nAxes, INT W, INT H) {
    PatBlt(hdcMem, 0, 0, W, H, WHITENESS);
    Ellipse(hdcMem, 0, 0, W, H);
    PaintWedges(hdcMem, pValues, nAxes, W, H);
}

void DrawChart(HWND hWnd) {
    WORD nAxes = Settings.axisCount;
    AxisValue* pValues;
    RECT rcClient;
    HDC hdcWindow;
    HDC hdcMem = NULL;
    HBITMAP hbmChart = NULL;
    HBITMAP hbmOld;
    WORD i;

    // Without room for the values there is nothing to draw this tick.
    pValues = new (std::nothrow) AxisValue[nAxes];
    if (pValues == NULL)
        return;
    for (i = 0; i < nAxes; i++)
        pValues[i] = SampleAxis((SHORT)i);
    // Kept for what the program does with a tick's readings after drawing.
    chartAxes = nAxes < MAX_AXES ? nAxes : MAX_AXES;
    memcpy(chartValues, pValues, chartAxes * sizeof(AxisValue));

    GetClientRect(hWnd, &rcClient);

    // The bitmap is made compatible with the window's DC: one compatible
    // with the fresh memory DC would be monochrome. If any of the three
    // cannot be made, this tick is not drawn.
    hdcWindow = GetDC(hWnd);
    if (hdcWindow != NULL)
        hdcMem = CreateCompatibleDC(hdcWindow);
    if (hdcMem != NULL)
        hbmChart = CreateCompatibleBitmap(hdcWindow, rcClient.right, rcClient.bottom);

    if (hbmChart != NULL) {
        hbmOld = (HBITMAP)SelectObject(hdcMem, hbmChart);
        PaintChart(hdcMem, pValues, nAxes, rcClient.right, rcClient.bottom);
        BitBlt(hdcWindow, 0, 0, rcClient.right, rcClient.bottom, hdcMem, 0, 0, SRCCOPY);
        SelectObject(hdcMem, hbmOld);
    }

    // The status brush still selected goes with the memory DC; the brushes
    // themselves belong to the application and stay.
    if (hdcMem != NULL)
        DeleteDC(hdcMem);
    if (hdcWindow != NULL)
        ReleaseDC(hWnd, hdcWindow);
    if (hbmChart != NULL)
        DeleteObject(hbmChart);

    // The chart in words, from the values just drawn.
    ChartReadout(pValues, nAxes, szReadout, sizeof(szReadout));
    DescribeChart(hWnd, pValues, nAxes, rcClient.right, rcClient.bottom);
    nChartAxes = nAxes;
    delete[] pValues;
}
