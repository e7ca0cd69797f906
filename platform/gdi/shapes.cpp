#include "shapes.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pelmar::gdi {
namespace {

// A direction from the box's centre in doubled pixel coordinates, so that
// the centre of an even-sized box (a half pixel) stays an integer and the
// comparison of two directions is exact.
struct Direction {
    std::int64_t dx;
    std::int64_t dy; // downward on the screen
};

Direction directionFromCentre(const Box& box, QPoint through) {
    Direction d{2 * std::int64_t{through.x()} - (box.left + box.right - 1),
                2 * std::int64_t{through.y()} - (box.top + box.bottom - 1)};
    if (d.dx == 0 && d.dy == 0) {
        d.dx = 1;
    }
    return d;
}

bool sameDirection(Direction a, Direction b) {
    return a.dx * b.dy == a.dy * b.dx && a.dx * b.dx + a.dy * b.dy > 0;
}

// The ellipse's parametric angle t of the point where the screen ray d
// meets it: the point is (a cos t, -b sin t) from the centre, a and b the
// semi-axes, so cos t : sin t = dx / a : -dy / b.
double parametricDegrees(const Box& box, Direction d) {
    const QRectF rect = ellipseRect(box);
    const double t = std::atan2(-static_cast<double>(d.dy) * rect.width(),
                                static_cast<double>(d.dx) * rect.height());
    return t * 180.0 / std::numbers::pi;
}

} // namespace

QRectF ellipseRect(const Box& box) {
    return QRectF(box.left + 0.5, box.top + 0.5, box.right - box.left - 1,
                  box.bottom - box.top - 1);
}

PieArc pieArc(const Box& box, QPoint start, QPoint end) {
    const Direction from = directionFromCentre(box, start);
    const Direction to = directionFromCentre(box, end);
    const double startDegrees = parametricDegrees(box, from);
    if (sameDirection(from, to)) {
        return {startDegrees, 360.0};
    }
    double sweep = parametricDegrees(box, to) - startDegrees;
    if (sweep <= 0) {
        sweep += 360.0;
    }
    return {startDegrees, sweep};
}

QPainterPath ellipsePath(const Box& box) {
    QPainterPath path;
    path.addEllipse(ellipseRect(box));
    return path;
}

QPainterPath piePath(const Box& box, QPoint start, QPoint end) {
    const QRectF rect = ellipseRect(box);
    const PieArc arc = pieArc(box, start, end);
    QPainterPath path;
    path.moveTo(rect.center());
    path.arcTo(rect, arc.startDegrees, arc.sweepDegrees);
    path.closeSubpath();
    return path;
}

void paintFigure(QImage& image, const QPainterPath& path, const Paint& paint) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (paint.fill) {
        painter.fillPath(path, QColor(*paint.fill));
    }
    if (paint.outline) {
        // The outline is the stroke's own area, filled like any figure, so
        // it follows the same pixel-centre rule as the inside.
        QPainterPathStroker stroker;
        stroker.setWidth(paint.penWidth);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        painter.fillPath(stroker.createStroke(path), QColor(*paint.outline));
    }
}

void paintThinFigure(QImage& image, const Box& box, const Paint& paint) {
    if (!paint.outline) {
        return;
    }
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1)),
                     QColor(*paint.outline));
}

} // namespace pelmar::gdi
