#include "painters.h"

#include <algorithm>

namespace pelmar::gdi {

QPainter& MemoryPainters::painterFor(ObjectId dc, QImage& image) {
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [dc](const Kept& kept) { return kept.dc == dc; });
    if (found != kept_.end() && found->image == &image) {
        return *found->painter;
    }
    end(dc);
    endOn(image);
    auto painter = std::make_unique<QPainter>(&image);
    painter->setRenderHint(QPainter::Antialiasing, false);
    return *kept_.emplace_back(Kept{dc, &image, std::move(painter)}).painter;
}

void MemoryPainters::end(ObjectId dc) {
    std::erase_if(kept_, [dc](const Kept& kept) { return kept.dc == dc; });
}

void MemoryPainters::endOn(const QImage& image) {
    std::erase_if(kept_, [&image](const Kept& kept) { return kept.image == &image; });
}

MemoryPainters& memoryPainters() {
    // The table is made first, so that it is destroyed after the painters
    // that paint on its bitmaps.
    ObjectTable::instance();
    static MemoryPainters painters;
    return painters;
}

} // namespace pelmar::gdi
