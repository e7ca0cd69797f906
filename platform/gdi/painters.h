// The painters of memory DCs. A chart is a background, an ellipse and a
// wedge per axis drawn into one bitmap; beginning a QPainter for every
// figure costs more than filling a small one. A memory DC keeps one painter
// from its first figure for as long as its bitmap stays selected, and the
// painter is ended before anything else reads or writes that bitmap's
// pixels (a block transfer, PatBlt, GetPixel), before another bitmap is
// selected and before the DC is deleted.
//
// A small figure painted from its runs of pixels (shapes.h) is the one
// writer that leaves the painter be: a QPainter on a QImage has written
// everything it painted before it returns, and the pixels it paints on are
// the image's own (beginning it detached them, and whatever shares them
// later ends it first), so the runs land on the same pixels, in order, and
// no painter is ended and begun again for them.
#pragma once

#include "object_table.h"

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

namespace pelmar::gdi {

class MemoryPainters {
public:
    // The painter of dc on image, begun now when dc has none (a painter of
    // another DC on the same image is ended first: a bitmap shared by
    // several DCs, as the default 1 x 1 bitmap is, is painted by one at a
    // time).
    QPainter& painterFor(ObjectId dc, QImage& image);
    // Ends the painter of dc, if it has one.
    void end(ObjectId dc);
    // Ends whichever painter paints on image, so that its pixels can be
    // read and written directly.
    void endOn(const QImage& image);

private:
    struct Kept {
        ObjectId dc;
        QImage* image;
        std::unique_ptr<QPainter> painter;
    };
    std::vector<Kept> kept_;
};

// The painters of every memory DC; they end before the object table goes.
MemoryPainters& memoryPainters();

} // namespace pelmar::gdi
