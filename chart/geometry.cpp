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

double BoundaryAngle(WORD i, WORD n) {
    double dStep = FULL_TURN / n;

    return i * dStep;
}

void BoundaryPoint(double dSin, double dCos, INT W, INT H, POINT* lpPoint) {
    lpPoint->x = DeviceUnits((LONG)(POINT_SCALE * W * dSin));
    lpPoint->y = DeviceUnits((LONG)(POINT_SCALE * H * dCos));
}

void AxisWedge(WORD i, WORD n, AxisValue v, INT W, INT H, WEDGE* lpWedge) {
    double dStart = BoundaryAngle(i, n);
    double dEnd = BoundaryAngle((WORD)(i + 1), n);

    WedgeBox(v, W, H, &lpWedge->rcBox);
    // The first boundary is straight down from the corner: exactly sine 0
    // and cosine 1.
    if (i == 0)
        BoundaryPoint(0.0, 1.0, W, H, &lpWedge->ptStart);
    else
        BoundaryPoint(sin(dStart), cos(dStart), W, H, &lpWedge->ptStart);
    BoundaryPoint(sin(dEnd), cos(dEnd), W, H, &lpWedge->ptEnd);
}
