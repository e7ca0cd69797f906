/*
 * Combines pattern, source and destination pixels by raster operation over rectangles of 32-bit
 * images. The operation's truth table is first reduced, for one pattern colour, to a formula in
 * source and destination, so the pixel loops need not walk the table. Those loops index scan lines
 * unchecked, so areas must be clipped beforehand, which clipToImage and clipBlit do.
 */
#include "raster.h"

#include <algorithm>

namespace pelmar::gdi {
namespace {

constexpr QRgb colorBits = 0x00FFFFFF;
constexpr QRgb opaque = 0xFF000000;

} // namespace

QRgb RasterOp::apply(QRgb pattern, QRgb source, QRgb destination) const {
    QRgb result = 0;
    // Bit i of index_ is the result where the pattern, source and destination bits spell i,
    // pattern highest. Index 0xCC sets minterms 2, 3, 6 and 7, those with the source bit 1, and so
    // yields the source.
    for (int minterm = 0; minterm < 8; ++minterm) {
        if ((index_ >> minterm) & 1) {
            const QRgb p = (minterm & 4) ? pattern : ~pattern;
            const QRgb s = (minterm & 2) ? source : ~source;
            const QRgb d = (minterm & 1) ? destination : ~destination;
            result |= p & s & d;
        }
    }
    return opaque | (result & colorBits);
}

PixelFormula RasterOp::formula(QRgb pattern) const {
    // The results for source and destination bits all 0 or all 1 give the
    // coefficients of the formula.
    constexpr QRgb ones = ~QRgb{0};
    const QRgb none = apply(pattern, 0, 0);
    const QRgb source = apply(pattern, ones, 0);
    const QRgb destination = apply(pattern, 0, ones);
    const QRgb both = apply(pattern, ones, ones);
    // These are XOR coefficients: constant, source, destination, and source AND destination. For
    // index 0x66 (source XOR destination) each colour bit gives 0, 1, 1, 0. The opaque top byte is
    // in all four results, so it cancels everywhere but in the constant.
    return PixelFormula{none, none ^ source, none ^ destination,
                        none ^ source ^ destination ^ both};
}

QRgb nearestMonochrome(QRgb color) {
    // Rec. 601 luma, the usual measure of a colour's brightness.
    const int luma = (299 * qRed(color) + 587 * qGreen(color) + 114 * qBlue(color)) / 1000;
    // The weights add up to 1000, so luma stays within 0 to 255; pure green gives 149 and turns
    // white, pure red gives 76 and turns black.
    return luma >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

QRgb copiedMonochrome(QRgb color) {
    // Only exact white stays white, whatever the top byte; 0xFEFFFF turns black here but white in
    // nearestMonochrome.
    return (color & colorBits) == colorBits ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

QRect clipToImage(QSize size, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    return QRect(x, y, width, height).intersected(QRect(QPoint(0, 0), size));
}

std::optional<BlitArea> clipBlit(QSize destSize, QPoint dest, QSize srcSize, QPoint src, int width,
                                 int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const QPoint srcToDest = dest - src;
    // With dest x 5, src x -2 and width 10, the source's left edge lands at 7, so columns 7 to 14
    // are written, read from source column 0 on.
    const QRect sourceInDest = QRect(QPoint(0, 0), srcSize).translated(srcToDest);
    const QRect area = QRect(dest, QSize(width, height))
                           .intersected(QRect(QPoint(0, 0), destSize))
                           .intersected(sourceInDest);
    if (area.isEmpty()) {
        return std::nullopt;
    }
    return BlitArea{area, area.topLeft() - srcToDest};
}

void patternBlit(QImage& image, QRect area, QRgb pattern, RasterOp op) {
    const PixelFormula formula = op.formula(pattern);
    if (formula.isFill()) {
        const QRgb value = formula(0, 0);
        if (area == image.rect()) {
            image.fill(value);
            return;
        }
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left();
            std::fill_n(line, area.width(), value);
        }
        return;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left();
        std::transform(line, line + area.width(), line,
                       [formula](QRgb destination) { return formula(0, destination); });
    }
}

void sourceBlit(QImage& image, const BlitArea& area, const QImage& source, QRgb pattern,
                RasterOp op, bool monochromeDestination) {
    // A blit within one image may overlap itself, so it reads from a copy of
    // the source block; from another image it reads in place.
    const bool sameImage = &source == &image;
    const QImage block =
        sameImage ? source.copy(QRect(area.source, area.destination.size())) : QImage();
    const QImage& from = sameImage ? block : source;
    const QPoint origin = sameImage ? QPoint(0, 0) : area.source;
    const int width = area.destination.width();
    const PixelFormula formula = op.formula(pattern);
    for (int row = 0; row < area.destination.height(); ++row) {
        const auto* in =
            reinterpret_cast<const QRgb*>(from.constScanLine(origin.y() + row)) + origin.x();
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(area.destination.top() + row)) +
                   area.destination.left();
        if (op.isSourceCopy() && !monochromeDestination) {
            std::copy(in, in + width, to); // the common case, a plain copy
            continue;
        }
        for (int column = 0; column < width; ++column) {
            // The source is mapped before the operation, not after: an inverting copy turns grey
            // to black, then white.
            const QRgb s = monochromeDestination ? copiedMonochrome(in[column]) : in[column];
            to[column] = formula(s, to[column]);
        }
    }
}

} // namespace pelmar::gdi
