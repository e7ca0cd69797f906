// A bitmap's picture not yet written to its pixels: a fill of all of it and
// the figures drawn on it since, each from the runs of its pixels. The
// program draws its chart that way at every sample (the white background,
// the outline ellipse, the wedges), and the pixels it draws in are mostly
// those of a chart drawn two samples before (a restored window's two sets
// of pixels take turns), which is very often the same chart. So the
// picture is written only when something reads or changes the pixels
// otherwise, in one pass over the rows, and only the rows that differ are
// written; none at all when the pixels are known to hold that very
// picture already.
//
// What the pixels are known to hold is a cache. Key: the image's
// QImage::cacheKey, which changes whenever anything alters the image's
// pixels and is never the same for two images. Never stale: a picture is
// recorded with the key its image has just after it was written; any later
// change of the pixels, by any means QImage offers, gives the image another
// key. The last few pictures written are kept. Pinned by
// LargeFigureRunsTest.EveryChartPaintsWhatQtPaintsAfresh (its rows
// TwoSetsTakingTurns, ABlockCopiedInBetween, ABandFilledInBetween) in
// large_figure_runs_test.cpp.
#pragma once

#include "shapes.h"

#include <QImage>
#include <cstddef>
#include <memory>
#include <vector>

namespace pelmar::gdi {

struct PictureFigure {
    std::shared_ptr<const FigureRuns> runs; // they fit the picture's bitmap
    Paint paint;

    bool operator==(const PictureFigure& other) const;
};

// A picture holds at most this many figures; the next figure drawn on a
// bitmap whose picture is full writes it first, and is painted directly.
constexpr std::size_t largestPicture = 256;

struct Picture {
    QRgb background = 0; // the fill of the whole bitmap
    std::vector<PictureFigure> figures;

    bool operator==(const Picture& other) const = default;
};

// Writes picture into image (Format_RGB32), which afterwards holds exactly
// what the fill and then each figure's paintRuns, in order, leave on it;
// rows that hold that already are left alone.
void writePicture(QImage& image, const Picture& picture);

} // namespace pelmar::gdi
