// The wedge geometry: boxes scaled by the value, boundary points on the
// ellipse of semi-axes 2W and 2H.
#include "geometry.h"

#include <math.h>

// A device coordinate is 16-bit; a result beyond its range stops at the
// nearest end instead of wrapping round to the far side.
static INT DeviceUnits(LONG l) {
    if (l > 32767L)
        return 32767;
    if (l < -32768L)
        return -32768;
    return (INT)l;
}

double GeometryValue(AxisValue v) {
    if (isnan(v) || v < 0.0)
        return 0.0;
    if (v > GEOMETRY_MAX_VALUE)
        return GEOMETRY_MAX_VALUE;
    return v;
}

void WedgeBox(AxisValue v, INT W, INT H, RECT* lprcBox) {
    double dValue = GeometryValue(v);
    LONG dx = (LONG)(dValue * W); // truncated toward zero
    LONG dy = (LONG)(dValue * H);
    LONG left = (W - dx) / 2;
    LONG top = (H - dy) / 2;

    lprcBox->left = DeviceUnits(left);
    lprcBox->top = DeviceUnits(top);
    lprcBox->right = DeviceUnits(W - left);
    lprcBox->bottom = DeviceUnits(H - top);
}

void BoundaryPoint(double dSin, double dCos, INT W, INT H, POINT* lpPoint) {
    lpPoint->x = DeviceUnits((LONG)(POINT_SCALE * W * dSin));
    lpPoint->y = DeviceUnits((LONG)(POINT_SCALE * H * dCos));
}

void NextWedge(WORD i, WORD nAxes, AxisValue v, INT W, INT H, WEDGE* lpWedge) {
    double dTheta = (i + 1) * (FULL_TURN / nAxes);

    WedgeBox(v, W, H, &lpWedge->rcBox);
    if (i == 0)
        BoundaryPoint(0.0, 1.0, W, H, &lpWedge->ptStart); // exactly sine 0, cosine 1
    else
        lpWedge->ptStart = lpWedge->ptEnd;
    BoundaryPoint(sin(dTheta), cos(dTheta), W, H, &lpWedge->ptEnd);
}

// The screen angle, counter-clockwise (y grows downward), of the direction
// from the centre of the client area to the centre of the pixel pt.
static double ScreenAngle(POINT pt, INT W, INT H) {
    double dx = pt.x + 0.5 - W / 2.0;
    double dy = pt.y + 0.5 - H / 2.0;

    return atan2(-dy, dx);
}

// How far counter-clockwise dTo lies from dFrom, both from atan2: from 0 up
// to a full circle (the exact one here, not the chart's FULL_TURN).
static double TurnFrom(double dFrom, double dTo) {
    const double dCircle = 2.0 * 3.14159265358979323846;
    double dTurn = dTo - dFrom;

    if (dTurn < 0.0)
        dTurn += dCircle;
    return dTurn;
}

SHORT AxisAtPoint(WORD nAxes, INT W, INT H, POINT pt) {
    // The pixel's centre in units of the outline's semi-axes.
    double dx = (pt.x + 0.5 - W / 2.0) / (W / 2.0);
    double dy = (pt.y + 0.5 - H / 2.0) / (H / 2.0);
    double dAngle;
    double dStart;
    double dSweep;
    WEDGE wedge;
    WORD i;

    if (nAxes == 0 || W <= 0 || H <= 0 || dx * dx + dy * dy > 1.0)
        return -1;
    dAngle = ScreenAngle(pt, W, H);
    for (i = 0; i < nAxes; i++) {
        NextWedge(i, nAxes, 1.0, W, H, &wedge);
        dStart = ScreenAngle(wedge.ptStart, W, H);
        dSweep = TurnFrom(dStart, ScreenAngle(wedge.ptEnd, W, H));
        if (dSweep == 0.0) // a single axis: its wedge is the whole turn
            return (SHORT)i;
        if (TurnFrom(dStart, dAngle) < dSweep)
            return (SHORT)i;
    }
    return -1;
}

// Widens the box to hold the point of the outline at screen angle dAngle.
static void TakeOutlinePoint(double dAngle, INT W, INT H, double* lpdBox) {
    double a = W / 2.0;
    double b = H / 2.0;
    double dc = cos(dAngle);
    double ds = sin(dAngle);
    double dRadius = a * b / sqrt(b * dc * b * dc + a * ds * a * ds);
    double x = a + dRadius * dc;
    double y = b - dRadius * ds;

    lpdBox[0] = fmin(lpdBox[0], x);
    lpdBox[1] = fmin(lpdBox[1], y);
    lpdBox[2] = fmax(lpdBox[2], x);
    lpdBox[3] = fmax(lpdBox[3], y);
}

void SectorBox(const WEDGE* lpWedge, WORD nAxes, INT W, INT H, RECT* lprcBox) {
    const double dQuarter = 3.14159265358979323846 / 2.0;
    double dBox[4]; // left, top, right, bottom
    double dStart;
    double dSweep;
    int k;

    lprcBox->left = 0;
    lprcBox->top = 0;
    lprcBox->right = W > 0 ? W : 0;
    lprcBox->bottom = H > 0 ? H : 0;
    if (W <= 0 || H <= 0)
        return;
    dStart = ScreenAngle(lpWedge->ptStart, W, H);
    dSweep = TurnFrom(dStart, ScreenAngle(lpWedge->ptEnd, W, H));
    if (nAxes <= 1 || dSweep == 0.0) // the whole turn: the whole outline
        return;

    // The centre, the two ends of the outline's arc, and each of its four
    // extremes that the arc passes.
    dBox[0] = dBox[2] = W / 2.0;
    dBox[1] = dBox[3] = H / 2.0;
    TakeOutlinePoint(dStart, W, H, dBox);
    TakeOutlinePoint(dStart + dSweep, W, H, dBox);
    for (k = -1; k <= 2; k++) // right, up, left and down as atan2 gives them
        if (TurnFrom(dStart, k * dQuarter) < dSweep)
            TakeOutlinePoint(k * dQuarter, W, H, dBox);

    lprcBox->left = (INT)fmax(0.0, floor(dBox[0]));
    lprcBox->top = (INT)fmax(0.0, floor(dBox[1]));
    lprcBox->right = (INT)fmin((double)W, ceil(dBox[2]));
    lprcBox->bottom = (INT)fmin((double)H, ceil(dBox[3]));
}

// A sector box with what it was worked out from.
typedef struct tagKEPTBOX {
    BOOL bKept;
    POINT ptStart;
    POINT ptEnd;
    WORD nAxes;
    INT W;
    INT H;
    RECT rcBox;
} KEPTBOX;

static KEPTBOX keptBoxes[MAX_AXES];

void KeptSectorBox(WORD nAxis, const WEDGE* lpWedge, WORD nAxes, INT W, INT H, RECT* lprcBox) {
    KEPTBOX* pKept;

    if (nAxis >= MAX_AXES) {
        SectorBox(lpWedge, nAxes, W, H, lprcBox);
        return;
    }
    pKept = &keptBoxes[nAxis];
    if (!pKept->bKept || pKept->nAxes != nAxes || pKept->W != W || pKept->H != H ||
        pKept->ptStart.x != lpWedge->ptStart.x || pKept->ptStart.y != lpWedge->ptStart.y ||
        pKept->ptEnd.x != lpWedge->ptEnd.x || pKept->ptEnd.y != lpWedge->ptEnd.y) {
        SectorBox(lpWedge, nAxes, W, H, &pKept->rcBox);
        pKept->bKept = TRUE;
        pKept->ptStart = lpWedge->ptStart;
        pKept->ptEnd = lpWedge->ptEnd;
        pKept->nAxes = nAxes;
        pKept->W = W;
        pKept->H = H;
    }
    *lprcBox = pKept->rcBox;
}
