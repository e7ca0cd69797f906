// Ellipses and pies in Windows' pixel conventions, drawn with QPainter.
//
// A bounding box (left, top, right, bottom) excludes its right and bottom
// edges: an outlined figure's outermost pixels are columns left and
// right - 1, rows top and bottom - 1. Figures are painted without
// antialiasing, so a filled pixel is one whose centre lies inside, and the
// outline is the area of the pen's stroke, filled by the same rule.
//
// A small figure also keeps the pixels Qt's fill of its paths covers, as
// runs along the rows, so that painting it again is a plain fill of those
// runs: no curve is flattened and no painter is begun.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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

// The pixels left to end - 1 of one row.
struct PixelRun {
    int row = 0;
    int left = 0;
    int end = 0;
};

// The pixels a figure's paths cover, row by row from the top: those of the
// inside and those of the outline (none without a pen).
struct FigureRuns {
    std::vector<PixelRun> inside;
    std::vector<PixelRun> outline;
    QRectF bounds; // of the paths' control points
    // The size of the one image the runs are for, when their mask had that
    // size (a large figure's); invalid for a small figure's runs, which are
    // from a mask as large as the figure and fit many images.
    QSize imageSize;

    // Whether Qt fills the paths on an image of this size as on the mask the
    // runs came from. Qt cuts a path that reaches further beyond the image
    // than the image's own width or height to the image's edges before
    // filling it, so for such a figure on such an image Qt paints instead.
    // Runs made for one image size fit that size only.
    bool fit(QSize image) const;
};

// What a figure is painted with: its own path, filled with the brush, and
// the area of the pen's stroke along it (empty without a pen); for a small
// figure, also the pixels the two cover.
//
// The runs are a cache of the paths' pixels. Key: the figure's paths, kept
// beside them in the figure cache (so its FigureKey). Never stale: they are
// the pixels of the paths alone, from the origin, whatever image they land
// on; whether they may be used is asked at every use (on a bitmap, where
// FigureRuns::fit holds for its size), and colours are applied as they are
// painted. Pinned by FigureRunsTest (figure_runs_test.cpp).
//
// A large figure's runs are made only when it is drawn again on a bitmap of
// the size it was last painted on with Qt (a restored window's wedge whose
// value stayed, and its outline ellipse): a figure drawn once costs no
// mask. They are the pixels Qt paints on an image of that size, found on a
// mask of that size, and fit only that size (FigureRuns::imageSize). Pinned
// by LargeFigureRunsTest and GdiTest.LargeFigures* (large_figure_runs_test.cpp).
struct FigurePaths {
    QPainterPath figure;
    QPainterPath outline;
    std::shared_ptr<const FigureRuns> runs; // shared with the pictures drawn from them
    QSize paintedOn; // the bitmap size the figure was last painted on with Qt
};

FigurePaths figurePaths(QPainterPath figure, const Paint& paint);
// Paints with a painter on the figure's image, antialiasing off.
void paintFigure(QPainter& painter, const FigurePaths& paths, const Paint& paint);

// Runs are kept for a figure whose pixels all lie within this many columns
// and rows from the origin. An icon is 32 x 32 times the screen's scale, so
// its figures are well inside; a restored window's figures are mostly
// larger and change with every reading, and working out the runs of a big
// figure each time would cost more than painting it with Qt.
constexpr int largestRunsExtent = 256;

// The pixels paintFigure covers with the figure's paths on any image, found
// by filling them with Qt into a mask whose pixels are those of the image
// from (0, 0) on, so that each path meets the very same pixel centres. Empty
// for a figure that reaches beyond largestRunsExtent, for one that reaches
// further left of or above the origin than right of or below it (see
// FigureRuns::fit), and when there is no memory for the mask.
std::optional<FigureRuns> figureRuns(const FigurePaths& paths);
// The pixels paintFigure covers with the figure's paths on an image of the
// given size, found on a mask of that size (outside the C library's heap,
// so that the megabytes of a big one go back to the system at once); empty
// when there is no memory for the mask.
std::optional<FigureRuns> figureRunsOn(const FigurePaths& paths, QSize image);
// Whether the figure reaches no more than an eighth of an image of the
// given size (by the rectangle of its paths' control points): its runs on
// that image are found in a small part of a mask.
bool coversLittleOf(const FigurePaths& paths, QSize image);
// Paints the runs on image (Format_RGB32), clipped to it, exactly as
// paintFigure paints the paths they came from, writing the pixels directly.
void paintRuns(QImage& image, const FigureRuns& runs, const Paint& paint);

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
// costs; a figure found here is painted with exactly the paths it had.
//
// A cache. Key: FigureKey, everything a figure's paths are made of. Never
// stale: the paths are a function of the key alone (the colours are applied
// as they are painted). The figures drawn since the last two turnovers are
// kept: when the current generation is full it becomes the previous one,
// and the one before goes. Pinned by figure_cache_test.cpp.
class FigureCache {
public:
    explicit FigureCache(std::size_t generationSize = 64) : generationSize_(generationSize) {}

    FigurePaths& paths(const FigureKey& key, const std::function<FigurePaths()>& make);
    std::size_t size() const { return current_.size() + previous_.size(); }

    // Large figures' runs (figureRunsOn) take tens of kilobytes each, so
    // only largeRunsKept figures keep them at a time: a chart's, and a few
    // besides. A figure not drawn again during the last 2 * largeRunsKept
    // figures drawn on bitmaps gives its place up to a new one; while every
    // place is in use, a new figure is painted with Qt as before (so a
    // chart of more wedges than places does not make its wedges' runs over
    // and over).
    //
    // Whether a figure may be given large runs now (asked before making
    // them).
    bool roomForLargeRuns();
    // Gives the figure of key its large runs, in a place of its own.
    void keepLargeRuns(const FigureKey& key, std::shared_ptr<const FigureRuns> runs);
    // The figure of key was drawn on a bitmap.
    void drawnOnBitmap(const FigureKey& key);
    static constexpr std::size_t largeRunsKept = 16;

private:
    using Generation = std::unordered_map<FigureKey, FigurePaths, FigureKeyHash>;

    FigurePaths* find(const FigureKey& key);

    std::size_t generationSize_;
    Generation current_;
    Generation previous_;
    struct LargeRunsPlace {
        FigureKey key;
        std::uint64_t lastUse = 0;
    };
    std::vector<LargeRunsPlace> largeRuns_;
    std::uint64_t drawnOnBitmaps_ = 0;
};

// The figures GDI drew lately, whatever DC drew them.
FigureCache& figureCache();

// A thin box is all outline: its pixels take the pen colour.
void paintThinFigure(QPainter& painter, const Box& box, const Paint& paint);

} // namespace pelmar::gdi
