// Raster operations on the pixels of a QImage (Format_RGB32): the ternary
// operations of PatBlt and BitBlt over pattern, source and destination.
#pragma once

#include "windows.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <optional>

namespace pelmar::gdi {

// A raster operation with its pattern fixed, as a formula over the source
// and destination pixels that a loop can apply to a whole row at a time.
// Every function of two bits is an exclusive or of products: bit by bit,
// constant ^ (source & S) ^ (destination & D) ^ (both & S & D).
struct PixelFormula {
    QRgb constant = 0;
    QRgb source = 0;
    QRgb destination = 0;
    QRgb both = 0;

    // The result does not depend on the pixels at all (WHITENESS, PATCOPY).
    bool isFill() const { return ((source | destination | both) & 0x00FFFFFF) == 0; }
    QRgb operator()(QRgb s, QRgb d) const {
        return 0xFF000000 |
               ((constant ^ (source & s) ^ (destination & d) ^ (both & s & d)) & 0x00FFFFFF);
    }
};

// A raster operation is known by its index, the third byte of its code:
// bit (P * 4 + S * 2 + D) of the index is the result bit for pattern bit P,
// source bit S and destination bit D. Each colour bit is combined on its own.
class RasterOp {
public:
    explicit RasterOp(DWORD code) : index_(static_cast<std::uint8_t>(code >> 16)) {}

    bool usesPattern() const { return ((index_ >> 4) & 0x0F) != (index_ & 0x0F); }
    bool usesSource() const { return ((index_ >> 2) & 0x33) != (index_ & 0x33); }
    bool usesDestination() const { return ((index_ >> 1) & 0x55) != (index_ & 0x55); }
    // The result is the source as it is (SRCCOPY).
    bool isSourceCopy() const { return index_ == 0xCC; }
    QRgb apply(QRgb pattern, QRgb source, QRgb destination) const;
    PixelFormula formula(QRgb pattern) const;

private:
    std::uint8_t index_;
};

// The colour a pen or brush paints on a monochrome bitmap: black or white,
// whichever is nearer in brightness.
QRgb nearestMonochrome(QRgb color);
// A pixel copied from a colour bitmap into a monochrome one: white stays
// white (the background colour), every other colour becomes black.
QRgb copiedMonochrome(QRgb color);

// The part of the rectangle (x, y, width, height) inside an image of the
// given size; empty when nothing of it is inside or its extent is not
// positive.
QRect clipToImage(QSize size, int x, int y, int width, int height);

// Where a block transfer lands: the destination rectangle, clipped to both
// images, and the top-left of the matching source pixels.
struct BlitArea {
    QRect destination;
    QPoint source;
};
// Clips the transfer of a width x height block from src (in an image of
// srcSize) to dest (in an image of destSize) to both images.
std::optional<BlitArea> clipBlit(QSize destSize, QPoint dest, QSize srcSize, QPoint src, int width,
                                 int height);

// Combines the pattern with the pixels of area (already clipped). A fill
// (an operation that ignores the destination) writes whole rows, or the
// whole image at once when area is all of it.
void patternBlit(QImage& image, QRect area, QRgb pattern, RasterOp op);
// Combines the pattern and the source pixels (a copy, so the source may be
// the destination image itself) with the destination pixels of area.
// A monochrome destination receives the source pixels as copiedMonochrome.
void sourceBlit(QImage& image, const BlitArea& area, const QImage& source, QRgb pattern,
                RasterOp op, bool monochromeDestination);

} // namespace pelmar::gdi
