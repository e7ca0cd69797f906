// Ellipses and pies in Windows' pixel conventions, drawn with QPainter.
//
// A bounding box (left, top, right, bottom) excludes its right and bottom
// edges: an outlined figure's outermost pixels are columns left and
// right - 1, rows top and bottom - 1. Figures are painted without
// antialiasing, so a filled pixel is one whose centre lies inside, and the
// outline is the area of the pen's stroke, filled by the same rule.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <optional>

namespace pelmar::gdi {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isEmpty() const { return right <= left || bottom <= top; }
    // One pixel wide or high: the ellipse degenerates to a line.
    bool isThin() const { return right - left == 1 || bottom - top == 1; }
};

// The ellipse of a (non-empty) box as a Qt rectangle. An outlined figure
// lies through the centres of the box's outermost pixels, and its outline
// covers them. A figure without outline is only filled, and, as on Windows,
// is one pixel smaller: its edges are those of the pixels left to
// right - 2 and top to bottom - 2, so that it fills exactly those.
QRectF figureRect(const Box& box, bool outlined);

// A pie's arc in Qt's terms: degrees counter-clockwise from 3 o'clock,
// measured as the ellipse's parametric angle (not the angle seen on the
// screen, unless the ellipse is a circle).
struct PieArc {
    double startDegrees = 0;
    double sweepDegrees = 0;
};

// The arc of a pie on the ellipse of rect that runs counter-clockwise on the
// screen from the ray leaving rect's centre through the pixel start to the
// ray through the pixel end. Two points in the same direction give the full
// turn. A point at the centre has no direction and counts as 3 o'clock.
PieArc pieArc(const QRectF& rect, QPoint start, QPoint end);

QPainterPath ellipsePath(const QRectF& rect);
QPainterPath piePath(const QRectF& rect, QPoint start, QPoint end);

// How a figure is painted: the inside with the brush colour, then the
// outline with the pen; an empty colour paints nothing.
struct Paint {
    std::optional<QRgb> fill;
    std::optional<QRgb> outline;
    int penWidth = 1;
};

void paintFigure(QImage& image, const QPainterPath& path, const Paint& paint);
// A thin box is all outline: its pixels take the pen colour.
void paintThinFigure(QImage& image, const Box& box, const Paint& paint);

} // namespace pelmar::gdi
