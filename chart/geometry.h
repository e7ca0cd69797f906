// The wedge geometry of the chart: where the pie of one axis lies in a
// client area of W x H, worked out without drawing anything.
#pragma once

#include "pelmar.h"

// The full turn to eleven decimals, as the chart has always used it (it is
// not the double nearest 2 pi, and the boundaries depend on it).
#define FULL_TURN 6.28318530718
// The boundary points lie on the ellipse of semi-axes 2W and 2H around the
// top-left corner of the client area.
#define POINT_SCALE 2.0
// The largest value the geometry draws: from the square root of 2 up, a
// wedge already covers its whole sector of the bitmap.
#define GEOMETRY_MAX_VALUE 2.0

typedef struct tagWEDGE {
    RECT rcBox;    // the bounding box of the pie
    POINT ptStart; // on the ray where the wedge begins
    POINT ptEnd;   // on the ray where it ends, counter-clockwise
} WEDGE;

// The value as the geometry uses it: held within 0 and GEOMETRY_MAX_VALUE,
// and 0 for a value that is not a number.
double GeometryValue(AxisValue v);

// The box of a wedge of value v: centred on the client area and scaled by v.
void WedgeBox(AxisValue v, INT W, INT H, RECT* lprcBox);

// The point that marks the boundary at an angle with the given sine and
// cosine.
void BoundaryPoint(double dSin, double dCos, INT W, INT H, POINT* lpPoint);

// Wedge i of nAxes with value v, the wedges taken in turn on one WEDGE: for
// i = 0 the wedge starts straight down from the corner, for every later i
// where the wedge in *lpWedge (wedge i - 1) ended, so the sine and cosine of
// each boundary are worked out once. The chart draws with it and finds the
// axis under the pointer with it.
void NextWedge(WORD i, WORD nAxes, AxisValue v, INT W, INT H, WEDGE* lpWedge);

// The bounding box of the sector of a wedge from NextWedge: the part of the
// outline ellipse between the wedge's two rays, whatever the wedge's value,
// within the client area. Every pixel AxisAtPoint gives to the wedge's axis
// lies in it.
void SectorBox(const WEDGE* lpWedge, WORD nAxes, INT W, INT H, RECT* lprcBox);

// SectorBox of the wedge of axis nAxis, kept from the last call for that
// axis and worked out again only when the wedge's two points, the number of
// axes or the client area differ from that call's: the box follows from
// them alone, and they stay the same from tick to tick while the window
// keeps its size. Axes from MAX_AXES on are worked out at every call.
void KeptSectorBox(WORD nAxis, const WEDGE* lpWedge, WORD nAxes, INT W, INT H, RECT* lprcBox);

// The axis whose sector holds the pixel pt of a client area of W x H with
// nAxes axes, or -1 for a pixel outside the outline ellipse (and when there
// are no axes).
SHORT AxisAtPoint(WORD nAxes, INT W, INT H, POINT pt);
