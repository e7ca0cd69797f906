// Ellipses and pies in Windows' pixel conventions, drawn with QPainter.
//
// A bounding box (left, top, right, bottom) excludes its right and bottom
// edges: an outlined figure's outermost pixels are columns left and
// right - 1, rows top and bottom - 1. Figures are painted without
// antialiasing, so a filled pixel is one whose centre lies inside, and the
// outline is the area of the pen's stroke, filled by the same rule.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>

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

// What a figure is painted with: its own path, filled with the brush, and
// the area of the pen's stroke along it (empty without a pen).
struct FigurePaths {
    QPainterPath figure;
    QPainterPath outline;
};

FigurePaths figurePaths(QPainterPath figure, const Paint& paint);
// Paints with a painter on the figure's image, antialiasing off.
void paintFigure(QPainter& painter, const FigurePaths& paths, const Paint& paint);

// What makes a figure's paths: its kind, box, end points (for a pie) and
// the pen's width (none when it has no outline).
struct FigureKey {
    enum class Kind { ellipse, pie };
    Kind kind = Kind::ellipse;
    Box box;
    QPoint start;
    QPoint end;
    std::optional<int> penWidth;

    bool operator==(const FigureKey& other) const;
};

struct FigureKeyHash {
    std::size_t operator()(const FigureKey& key) const;
};

// The paths of the figures drawn lately. A chart draws the same wedges tick
// after tick, and working out an arc's stroke is most of what drawing it
// costs; a figure found here is painted with exactly the paths it had. The
// figures drawn since the last two turnovers are kept: when the current
// generation is full it becomes the previous one, and the one before goes.
class FigureCache {
public:
    explicit FigureCache(std::size_t generationSize = 64) : generationSize_(generationSize) {}

    const FigurePaths& paths(const FigureKey& key, const std::function<FigurePaths()>& make);
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    using Generation = std::unordered_map<FigureKey, FigurePaths, FigureKeyHash>;

    std::size_t generationSize_;
    Generation current_;
    Generation previous_;
};
// A thin box is all outline: its pixels take the pen colour.
void paintThinFigure(QPainter& painter, const Box& box, const Paint& paint);

} // namespace pelmar::gdi
