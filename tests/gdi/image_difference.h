// Where two images first differ, for the tests that compare what the layer
// painted with what Qt paints.
#pragma once

#include <QImage>
#include <optional>
#include <sstream>
#include <string>

namespace pelmar::test {

// Every bit of a 32-bit pixel.
inline constexpr QRgb everyBit = 0xFFFFFFFF;
// The colour of a pixel without its alpha byte.
inline constexpr QRgb colourBits = 0x00FFFFFF;

// The first pixel, row by row, whose bits under `mask` differ between two
// 32-bit images, or empty when none does; images of two sizes differ.
inline std::optional<std::string> firstDifference(const QImage& actual, const QImage& expected,
                                                  QRgb mask = everyBit) {
    if (actual.size() != expected.size()) {
        return "the bitmap is not of the expected size";
    }
    for (int y = 0; y < expected.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if ((a[x] ^ e[x]) & mask) {
                std::ostringstream out;
                out << "at (" << x << ", " << y << "): " << std::hex << a[x] << " instead of "
                    << e[x];
                return out.str();
            }
        }
    }
    return std::nullopt;
}

} // namespace pelmar::test
