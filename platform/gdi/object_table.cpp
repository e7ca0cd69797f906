/*
 * Keeps all GDI objects in one map from id to entry, filled on first use with the stock objects
 * and the default bitmap at fixed low ids. Later objects go in under ids from the allocator, whose
 * default range starts above those. The flag set on insertion shields stock entries from removal
 * and from counting as selected.
 */
#include "object_table.h"

#include <array>
#include <limits>
#include <utility>

namespace pelmar::gdi {
namespace {

constexpr int stockCount = NULL_PEN + 1;

// The stock objects in GetStockObject order: WHITE_BRUSH to NULL_PEN.
std::array<Object, stockCount> stockObjects() {
    return {
        Brush{qRgb(255, 255, 255)}, Brush{qRgb(192, 192, 192)}, Brush{qRgb(128, 128, 128)},
        Brush{qRgb(64, 64, 64)},    Brush{qRgb(0, 0, 0)},       Brush{std::nullopt},
        Pen{qRgb(255, 255, 255)},   Pen{qRgb(0, 0, 0)},         Pen{std::nullopt},
    };
}

} // namespace

ObjectTable& ObjectTable::instance() {
    static ObjectTable table;
    return table;
}

ObjectTable::ObjectTable() {
    // Array position decides the id, which stockObject relies on: index 4, the black brush, gets
    // 0x14.
    ObjectId id = firstStockId;
    for (Object& object : stockObjects()) {
        addStock(id++, std::move(object));
    }
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    addStock(defaultBitmapId, Bitmap{pixel, true, std::nullopt, std::nullopt});
}

ObjectId ObjectTable::addStock(ObjectId id, Object object) {
    entries_.emplace(id, Entry{std::move(object), true});
    return id;
}

std::optional<ObjectId> SequentialIds::allocate() {
    // Stopping here keeps next_ from wrapping to 0, the id a DeviceContext holds for no object.
    if (next_ == std::numeric_limits<ObjectId>::max()) {
        return std::nullopt;
    }
    return next_++;
}

std::optional<ObjectId> ObjectTable::add(Object object) {
    const std::optional<ObjectId> id = allocator_->allocate();
    if (id) {
        // The allocator must give an id not in the table: emplace would keep the old entry and
        // drop the new object.
        entries_.emplace(*id, Entry{std::move(object), false});
    }
    return id;
}

std::unique_ptr<IdAllocator> ObjectTable::replaceAllocator(std::unique_ptr<IdAllocator> allocator) {
    return std::exchange(allocator_, std::move(allocator));
}

bool ObjectTable::isStock(ObjectId id) const {
    auto found = entries_.find(id);
    return found != entries_.end() && found->second.stock;
}

bool ObjectTable::isSelected(ObjectId id) const {
    if (isStock(id)) {
        return false;
    }
    for (const auto& [key, entry] : entries_) {
        if (const auto* dc = std::get_if<DeviceContext>(&entry.object)) {
            if (dc->bitmap == id || dc->brush == id || dc->pen == id) {
                return true;
            }
        }
    }
    return false;
}

void ObjectTable::remove(ObjectId id) {
    if (!isStock(id)) {
        entries_.erase(id);
    }
}

std::optional<ObjectId> ObjectTable::stockObject(int index) const {
    if (index < 0 || index >= stockCount) {
        return std::nullopt;
    }
    return firstStockId + static_cast<ObjectId>(index);
}

} // namespace pelmar::gdi
