// The table behind every GDI handle. A handle is the id of an entry, never
// a pointer, so a stale or foreign handle is found missing (or of the wrong
// kind) and rejected instead of being followed into freed memory. Ids are
// never reused.
#pragma once

#include "picture.h"
#include "windows.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

namespace pelmar::gdi {

using ObjectId = std::uintptr_t;

struct Brush {
    std::optional<QRgb> color; // empty for the hollow brush, which paints nothing
};

struct Pen {
    std::optional<QRgb> color; // empty for the null pen, which draws nothing
    int width = 1;
};

struct Bitmap {
    QImage image; // always QImage::Format_RGB32
    // A monochrome bitmap holds only black and white pixels; colours are
    // mapped to one of them as they are drawn or copied in.
    bool monochrome = false;
    // The one colour every pixel has, while a fill of the whole bitmap is
    // the last thing that changed it: a figure filled with that colour then
    // needs only its outline painted.
    std::optional<QRgb> uniform;
    // What was drawn since the last fill of all of it, while every figure
    // drawn on it since had runs: not yet in image, which is written when
    // anything else reads or changes the pixels (settle in gdi.cpp).
    std::optional<Picture> pending;
};

struct DeviceContext {
    HWND window = nullptr; // the window whose client area it draws on; null for a memory DC
    ObjectId bitmap = 0;   // memory DCs only
    ObjectId brush = 0;
    ObjectId pen = 0;

    bool isMemory() const { return window == nullptr; }
};

using Object = std::variant<Brush, Pen, Bitmap, DeviceContext>;

// Hands out the ids of new objects: asked once for every new DC, bitmap,
// brush or pen. An empty answer refuses the object for want of room, and the
// API returns NULL.
class IdAllocator {
public:
    IdAllocator() = default;
    IdAllocator(const IdAllocator&) = delete;
    IdAllocator& operator=(const IdAllocator&) = delete;
    virtual ~IdAllocator() = default;

    virtual std::optional<ObjectId> allocate() = 0;
};

// The ids the layer hands out: counting up from the first, never reused, so
// that a stale handle never names a newer object; refused once they run out.
class SequentialIds final : public IdAllocator {
public:
    explicit SequentialIds(ObjectId first) : next_(first) {}

    std::optional<ObjectId> allocate() override;

private:
    ObjectId next_;
};

class ObjectTable {
public:
    static ObjectTable& instance();

    // Adds a non-stock object; empty when the allocator refuses it an id.
    std::optional<ObjectId> add(Object object);
    // Puts allocator (not null) in place of the one ids come from, and
    // returns that one, so that the new one may hand requests on to it.
    std::unique_ptr<IdAllocator> replaceAllocator(std::unique_ptr<IdAllocator> allocator);
    // The object of kind T behind id, or null for a missing id or one of
    // another kind.
    template <typename T> T* find(ObjectId id) {
        auto found = entries_.find(id);
        return found == entries_.end() ? nullptr : std::get_if<T>(&found->second.object);
    }
    bool isStock(ObjectId id) const;
    // Whether a DC has id selected (stock objects are shared and never count).
    bool isSelected(ObjectId id) const;
    void remove(ObjectId id);

    // Stock objects by GetStockObject index; empty for an unknown index.
    std::optional<ObjectId> stockObject(int index) const;
    // The 1 x 1 monochrome bitmap every memory DC starts with.
    ObjectId defaultBitmap() const { return defaultBitmapId; }

    // How many objects of kind T there are, stock objects left out.
    template <typename T> int liveCount() const {
        return static_cast<int>(
            std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) {
                return !entry.second.stock && std::holds_alternative<T>(entry.second.object);
            }));
    }

private:
    struct Entry {
        Object object;
        bool stock = false;
    };

    ObjectTable();
    ObjectId addStock(ObjectId id, Object object);

    static constexpr ObjectId firstStockId = 0x10;
    static constexpr ObjectId defaultBitmapId = 0x20;
    static constexpr ObjectId firstDynamicId = 0x100;

    std::unordered_map<ObjectId, Entry> entries_;
    std::unique_ptr<IdAllocator> allocator_ = std::make_unique<SequentialIds>(firstDynamicId);
};

inline HGDIOBJ toHandle(ObjectId id) {
    return reinterpret_cast<HGDIOBJ>(id);
}
inline ObjectId toId(const void* handle) {
    return reinterpret_cast<ObjectId>(handle);
}

} // namespace pelmar::gdi
