#include "shapes.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>

#include <sys/mman.h>

namespace pelmar::gdi {
namespace {

// A screen direction from the centre of a figure's rectangle, y downward.
// The coordinates are multiples of a half, so they and the products that
// compare two directions are exact in double precision.
struct Direction {
    double dx;
    double dy;
};

// The direction from rect's centre to the centre of pixel p (which, in
// Qt's coordinates, is half a pixel right of and below the pixel's corner).
Direction directionFromCentre(const QRectF& rect, QPoint p) {
    Direction d{p.x() + 0.5 - rect.center().x(), p.y() + 0.5 - rect.center().y()};
    if (d.dx == 0 && d.dy == 0) {
        d.dx = 1;
    }
    return d;
}

bool sameDirection(Direction a, Direction b) {
    return a.dx * b.dy == a.dy * b.dx && a.dx * b.dx + a.dy * b.dy > 0;
}

// The ellipse's parametric angle t of the point where the screen ray d
// meets it: that point is (a cos t, -b sin t) from the centre, a and b the
// semi-axes, so cos t : sin t = dx / a : -dy / b.
double parametricDegrees(const QRectF& rect, Direction d) {
    const double t = std::atan2(-d.dy * rect.width(), d.dx * rect.height());
    return t * 180.0 / std::numbers::pi;
}

// The colours a figure's mask is painted with: the inside, then the outline
// over it, on the background.
constexpr QRgb maskBackground = qRgb(0, 0, 0);
constexpr QRgb maskInside = qRgb(0, 0, 255);
constexpr QRgb maskOutline = qRgb(255, 0, 0);

bool isMark(QRgb pixel, QRgb mark) {
    return qRed(pixel) == qRed(mark) && qGreen(pixel) == qGreen(mark) &&
           qBlue(pixel) == qBlue(mark);
}

// The runs of the mask's pixels painted with mark, row by row, within area
// (on the mask).
std::vector<PixelRun> runsOf(const QImage& mask, QRgb mark, QRect area) {
    std::vector<PixelRun> runs;
    const auto isMarked = [mark](QRgb pixel) { return isMark(pixel, mark); };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        const QRgb* const end = line + area.right() + 1;
        for (const QRgb* left = std::find_if(line + area.left(), end, isMarked); left != end;
             left = std::find_if(left, end, isMarked)) {
            const QRgb* right = std::find_if_not(left, end, isMarked);
            runs.push_back(
                PixelRun{y, static_cast<int>(left - line), static_cast<int>(right - line)});
            left = right;
        }
    }
    return runs;
}

void fillRuns(QImage& image, const std::vector<PixelRun>& runs, QRgb color) {
    if (runs.empty()) {
        return;
    }
    // Once for all rows: bits() makes the pixels the image's own (a copy if
    // another image shares them), as any painter would.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const int height = image.height();
    const QRgb pixel = qRgb(qRed(color), qGreen(color), qBlue(color));
    for (const PixelRun& run : runs) {
        if (run.row >= height) {
            break; // the rows only go down from here
        }
        const int left = std::max(run.left, 0);
        const int end = std::min(run.end, width);
        if (run.row >= 0 && left < end) {
            auto* line = reinterpret_cast<QRgb*>(bits + run.row * stride);
            std::fill_n(line + left, end - left, pixel);
        }
    }
}

// The runs of the paths' pixels on mask, which the paths are filled on (it
// is left painted).
// The runs of the paths' pixels on mask, which holds neither mark and is
// left painted. Only area is looked at: every pixel the paths cover has its
// centre inside the paths, so inside the rectangle of their control points,
// which area holds.
void findRuns(const FigurePaths& paths, QImage& mask, FigureRuns& runs, QRect area) {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintFigure(painter, paths, Paint{maskInside, std::nullopt});
    runs.inside = runsOf(mask, maskInside, area);
    if (!paths.outline.isEmpty()) {
        paintFigure(painter, paths, Paint{std::nullopt, maskOutline});
        runs.outline = runsOf(mask, maskOutline, area);
    }
}

// The bounds of the control points of both paths.
QRectF boundsOf(const FigurePaths& paths) {
    QRectF bounds = paths.figure.controlPointRect();
    if (!paths.outline.isEmpty()) {
        bounds = bounds.united(paths.outline.controlPointRect());
    }
    return bounds;
}

// The pages of a mask image, given back when the image goes.
struct MaskPages {
    void* pages = nullptr;
    std::size_t bytes = 0;
};

void unmapMask(void* info) {
    const std::unique_ptr<MaskPages> mask(static_cast<MaskPages*>(info));
    munmap(mask->pages, mask->bytes);
}

// A Format_RGB32 image of the size in pages of its own, unmapped when the
// image goes; a null image when they cannot be had.
QImage mappedImage(QSize size) {
    if (size.isEmpty()) {
        return QImage();
    }
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        return QImage();
    }
    auto mask = std::make_unique<MaskPages>(MaskPages{pages, bytes});
    QImage image(static_cast<uchar*>(pages), size.width(), size.height(), size.width() * 4,
                 QImage::Format_RGB32, unmapMask, mask.get());
    if (image.isNull()) {
        munmap(pages, bytes);
        return QImage();
    }
    mask.release(); // the image's now: unmapMask takes it back
    return image;
}

} // namespace

QRectF figureRect(const Box& box, bool outlined) {
    const double inset = outlined ? 0.5 : 0.0;
    return QRectF(box.left + inset, box.top + inset, box.right - box.left - 1,
                  box.bottom - box.top - 1);
}

PieArc pieArc(const QRectF& rect, QPoint start, QPoint end) {
    const Direction from = directionFromCentre(rect, start);
    const Direction to = directionFromCentre(rect, end);
    const double startDegrees = parametricDegrees(rect, from);
    if (sameDirection(from, to)) {
        return {startDegrees, 360.0};
    }
    double sweep = parametricDegrees(rect, to) - startDegrees;
    if (sweep <= 0) {
        sweep += 360.0;
    }
    return {startDegrees, sweep};
}

QPainterPath ellipsePath(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath piePath(const QRectF& rect, QPoint start, QPoint end) {
    const PieArc arc = pieArc(rect, start, end);
    QPainterPath path;
    path.moveTo(rect.center());
    path.arcTo(rect, arc.startDegrees, arc.sweepDegrees);
    path.closeSubpath();
    return path;
}
FigurePaths figurePaths(QPainterPath figure, const Paint& paint) {
    FigurePaths paths{std::move(figure), {}, nullptr, {}};
    if (paint.outline) {
        // The outline is the stroke's own area, filled like any figure, so
        // it follows the same pixel-centre rule as the inside.
        QPainterPathStroker stroker;
        stroker.setWidth(paint.penWidth);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        paths.outline = stroker.createStroke(paths.figure);
    }
    return paths;
}

void paintFigure(QPainter& painter, const FigurePaths& paths, const Paint& paint) {
    if (paint.fill) {
        painter.fillPath(paths.figure, QColor(*paint.fill));
    }
    if (paint.outline) {
        painter.fillPath(paths.outline, QColor(*paint.outline));
    }
}

std::optional<FigureRuns> figureRuns(const FigurePaths& paths) {
    // A pixel a path covers has its centre inside the path, and so inside
    // the rectangle of its control points; the mask holds every pixel that
    // rectangle touches right of and below the origin. Pixels left of or
    // above it are off the mask as they are off any image, so both drop
    // the same ones.
    const QRectF bounds = boundsOf(paths);
    const double width = std::floor(bounds.right()) + 1;
    const double height = std::floor(bounds.bottom()) + 1;
    if (!(width <= largestRunsExtent && height <= largestRunsExtent)) {
        return std::nullopt;
    }
    if (width < 1 || height < 1) {
        return FigureRuns{{}, {}, bounds, {}}; // wholly left of or above every image
    }
    FigureRuns runs{{}, {}, bounds, {}};
    // The mask must be filled as an image would be: not cut first (see fit).
    if (!runs.fit(QSize(static_cast<int>(width), static_cast<int>(height)))) {
        return std::nullopt;
    }
    QImage mask(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (mask.isNull()) {
        return std::nullopt;
    }
    mask.fill(maskBackground);
    findRuns(paths, mask, runs, mask.rect());
    return runs;
}

std::optional<FigureRuns> figureRunsOn(const FigurePaths& paths, QSize image) {
    // The mask has the image's size, so Qt fills the paths on it exactly as
    // on the image, cut to the same edges.
    QImage mask = mappedImage(image);
    if (mask.isNull()) {
        return std::nullopt;
    }
    // Fresh pages read as zeros, which is neither mark: the mask needs no
    // fill, and the pages the figure does not reach are never touched.
    const QRectF bounds = boundsOf(paths);
    FigureRuns runs{{}, {}, bounds, image};
    const QRect area = bounds.adjusted(-1, -1, 1, 1)
                           .intersected(QRectF(mask.rect()))
                           .toAlignedRect()
                           .intersected(mask.rect());
    if (!area.isEmpty()) {
        findRuns(paths, mask, runs, area);
    }
    return runs;
}

bool coversLittleOf(const FigurePaths& paths, QSize image) {
    const QRectF reached = boundsOf(paths).intersected(QRectF(QPointF(0, 0), QSizeF(image)));
    return reached.width() * reached.height() * 8 <= double(image.width()) * image.height();
}

bool FigureRuns::fit(QSize image) const {
    if (imageSize.isValid()) {
        return image == imageSize;
    }
    const double width = image.width();
    const double height = image.height();
    return bounds.left() >= -width && bounds.top() >= -height && bounds.right() <= 2 * width &&
           bounds.bottom() <= 2 * height;
}

void paintRuns(QImage& image, const FigureRuns& runs, const Paint& paint) {
    if (paint.fill) {
        fillRuns(image, runs.inside, *paint.fill);
    }
    if (paint.outline) {
        fillRuns(image, runs.outline, *paint.outline);
    }
}

bool FigureKey::operator==(const FigureKey& other) const {
    return kind == other.kind && box.left == other.box.left && box.top == other.box.top &&
           box.right == other.box.right && box.bottom == other.box.bottom && start == other.start &&
           end == other.end && penWidth == other.penWidth;
}

std::size_t FigureKeyHash::operator()(const FigureKey& key) const {
    std::size_t hash = static_cast<std::size_t>(key.kind);
    for (const int part : {key.box.left, key.box.top, key.box.right, key.box.bottom, key.start.x(),
                           key.start.y(), key.end.x(), key.end.y(), key.penWidth.value_or(-1)}) {
        hash = hash * 1000003u ^ static_cast<std::size_t>(static_cast<unsigned>(part));
    }
    return hash;
}

FigurePaths& FigureCache::paths(const FigureKey& key, const std::function<FigurePaths()>& make) {
    if (const auto found = current_.find(key); found != current_.end()) {
        return found->second;
    }
    if (current_.size() >= generationSize_) {
        previous_ = std::move(current_);
        current_.clear();
    }
    if (auto found = previous_.find(key); found != previous_.end()) {
        // Still in use: it moves to the current generation.
        auto paths = std::move(found->second);
        previous_.erase(found);
        return current_.emplace(key, std::move(paths)).first->second;
    }
    return current_.emplace(key, make()).first->second;
}

FigurePaths* FigureCache::find(const FigureKey& key) {
    if (const auto found = current_.find(key); found != current_.end()) {
        return &found->second;
    }
    if (const auto found = previous_.find(key); found != previous_.end()) {
        return &found->second;
    }
    return nullptr;
}

bool FigureCache::roomForLargeRuns() {
    // Places whose figure left the cache, or lost its large runs to a
    // resize's, are free.
    std::erase_if(largeRuns_, [this](const LargeRunsPlace& place) {
        const FigurePaths* paths = find(place.key);
        return paths == nullptr || !paths->runs || !paths->runs->imageSize.isValid();
    });
    if (largeRuns_.size() < largeRunsKept) {
        return true;
    }
    const auto oldest =
        std::min_element(largeRuns_.begin(), largeRuns_.end(),
                         [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
    if (drawnOnBitmaps_ - oldest->lastUse <= 2 * largeRunsKept) {
        return false; // every place is in use
    }
    find(oldest->key)->runs.reset();
    largeRuns_.erase(oldest);
    return true;
}

void FigureCache::keepLargeRuns(const FigureKey& key, std::shared_ptr<const FigureRuns> runs) {
    FigurePaths* paths = find(key);
    if (paths == nullptr) {
        return;
    }
    paths->runs = std::move(runs);
    std::erase_if(largeRuns_, [&key](const LargeRunsPlace& place) { return place.key == key; });
    largeRuns_.push_back(LargeRunsPlace{key, drawnOnBitmaps_});
}

void FigureCache::drawnOnBitmap(const FigureKey& key) {
    ++drawnOnBitmaps_;
    for (LargeRunsPlace& place : largeRuns_) {
        if (place.key == key) {
            place.lastUse = drawnOnBitmaps_;
        }
    }
}

FigureCache& figureCache() {
    static FigureCache cache;
    return cache;
}

void paintThinFigure(QPainter& painter, const Box& box, const Paint& paint) {
    if (!paint.outline) {
        return;
    }
    painter.fillRect(QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1)),
                     QColor(*paint.outline));
}

} // namespace pelmar::gdi
