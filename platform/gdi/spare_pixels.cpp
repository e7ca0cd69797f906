#include "spare_pixels.h"

#include <utility>

namespace pelmar::gdi {

void SparePixels::offer(QImage image) {
    // An image that shares its pixels (a window showing a copy of the whole
    // bitmap does) would hand the next bitmap pixels that are still seen
    // elsewhere.
    if (image.isDetached() && !image.paintingActive() && image.format() == QImage::Format_RGB32) {
        spare_ = std::move(image);
    }
}

QImage SparePixels::take(QSize size) {
    if (spare_.isNull() || spare_.size() != size) {
        return QImage();
    }
    return std::exchange(spare_, QImage());
}

SparePixels& sparePixels() {
    static SparePixels spare;
    return spare;
}

} // namespace pelmar::gdi
