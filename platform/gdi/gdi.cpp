// The GDI operations of the platform API: device contexts for windows and in
// memory, brushes, pens and bitmaps, and the drawing operations on them.
//
// Every handle is an id in the object table. Inside, failures are values;
// at each API function they become the platform's failure result (NULL,
// FALSE, 0, CLR_INVALID), and no exception leaves it.
//
// Objects selected into a DC cannot be deleted: DeleteObject refuses them
// (returns FALSE and keeps them) until they are selected out or the DC is
// deleted. Stock objects are never deleted; DeleteObject on one does nothing
// and returns TRUE.
//
// Like the program, the layer runs on one thread: the table has no lock.
#include "windows.h"

#include "door.h"
#include "object_table.h"
#include "picture.h"
#include "raster.h"
#include "shapes.h"
#include "spare_pixels.h"
#include "surface.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace pelmar::gdi {
namespace {

// The largest bitmap the layer makes, in bytes: far beyond any window, but
// small enough that a wild size is refused instead of exhausting memory.
constexpr std::int64_t largestBitmapBytes = std::int64_t{256} << 20;

ObjectTable& table() {
    return ObjectTable::instance();
}

QRgb toRgb(COLORREF color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF toColorRef(QRgb rgb) {
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

template <typename Handle> Handle handleOf(ObjectId id) {
    return static_cast<Handle>(toHandle(id));
}

// Where drawing through a DC lands.
struct Target {
    DeviceContext* dc;
    QImage* image;
    bool monochrome;
    WindowSurface* surface;          // null for a memory DC
    std::optional<QRgb>* uniform;    // a bitmap's one colour, if known; null for a window
    std::optional<Picture>* pending; // a bitmap's picture not yet written; null for a window

    // Draws with a painter of this operation's own, which has written
    // everything it painted when it ends, here; so nothing else that reads
    // or writes the pixels has a painter to wait for.
    template <typename Draw> void paint(const Draw& draw) const {
        QPainter painter(image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        draw(painter);
    }

    // Writes a bitmap's pending picture into its pixels, before anything
    // else reads or changes them.
    void settle() const {
        if (pending != nullptr && *pending) {
            writePicture(*image, **pending);
            pending->reset();
        }
    }

    // Tells the window that its pixels changed (once per operation); a
    // bitmap's colour is no longer known to be one.
    void changed() const {
        if (uniform != nullptr) {
            uniform->reset();
        }
        if (surface != nullptr && surface->changed) {
            surface->changed();
        }
    }
};

std::optional<Target> targetOf(HDC hdc) {
    DeviceContext* dc = table().find<DeviceContext>(toId(hdc));
    if (dc == nullptr) {
        return std::nullopt;
    }
    if (dc->isMemory()) {
        Bitmap* bitmap = table().find<Bitmap>(dc->bitmap);
        if (bitmap == nullptr) {
            return std::nullopt;
        }
        return Target{dc,      &bitmap->image,   bitmap->monochrome,
                      nullptr, &bitmap->uniform, &bitmap->pending};
    }
    WindowSurface* surface = findSurface(dc->window);
    if (surface == nullptr || surface->image.isNull()) {
        return std::nullopt; // the window is gone
    }
    if (surface->image.format() != QImage::Format_RGB32) {
        surface->image.convertTo(QImage::Format_RGB32);
    }
    return Target{dc, &surface->image, false, surface, nullptr, nullptr};
}

QRgb forTarget(QRgb color, const Target& target) {
    return target.monochrome ? nearestMonochrome(color) : color;
}

std::optional<QRgb> brushColor(const Target& target) {
    const Brush* brush = table().find<Brush>(target.dc->brush);
    if (brush == nullptr || !brush->color) {
        return std::nullopt;
    }
    return forTarget(*brush->color, target);
}

Paint paintOf(const Target& target) {
    Paint paint;
    paint.fill = brushColor(target);
    if (const Pen* pen = table().find<Pen>(target.dc->pen); pen != nullptr && pen->color) {
        paint.outline = forTarget(*pen->color, target);
        paint.penWidth = pen->width;
    }
    return paint;
}

ObjectId stock(int index) {
    return table().stockObject(index).value();
}

std::optional<ObjectId> newDeviceContext(HWND window, ObjectId bitmap) {
    return table().add(DeviceContext{window, bitmap, stock(WHITE_BRUSH), stock(BLACK_PEN)});
}

bool isDrawingObject(ObjectId id) {
    return table().find<Brush>(id) != nullptr || table().find<Pen>(id) != nullptr ||
           table().find<Bitmap>(id) != nullptr;
}

// A new bitmap, or empty when the size is refused or memory is short. As on
// Windows, a new bitmap's content is undefined: the caller paints it before
// showing it, and a colour bitmap is left as the allocator (or the bitmap
// whose spare pixels it takes) leaves it rather than filled for nothing. A
// monochrome one starts black, so that it holds black and white pixels only.
// Pixels offered for it (a window's second set) are taken when they have
// its size.
std::optional<Bitmap> newBitmap(int width, int height, bool monochrome, QImage offered = {}) {
    if (width < 0 || height < 0 || std::int64_t{width} * height * 4 > largestBitmapBytes) {
        return std::nullopt;
    }
    if (width == 0 || height == 0) {
        width = height = 1; // as on Windows: one monochrome pixel
        monochrome = true;
    }
    QImage image = !monochrome && offered.size() == QSize(width, height)
                       ? std::move(offered)
                       : sparePixels().take(QSize(width, height));
    if (image.isNull()) {
        image = QImage(width, height, QImage::Format_RGB32);
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    if (monochrome) {
        image.fill(Qt::black);
    }
    return Bitmap{std::move(image), monochrome, std::nullopt, std::nullopt};
}

HGDIOBJ selectInto(DeviceContext& dc, ObjectId id) {
    auto swap = [id](ObjectId& slot) {
        const ObjectId previous = slot;
        slot = id;
        return toHandle(previous);
    };
    if (table().find<Brush>(id) != nullptr) {
        return swap(dc.brush);
    }
    if (table().find<Pen>(id) != nullptr) {
        return swap(dc.pen);
    }
    if (table().find<Bitmap>(id) != nullptr) {
        // Only a memory DC holds a bitmap, and a bitmap is in one DC at a
        // time (the shared default bitmap aside).
        if (!dc.isMemory() || (dc.bitmap != id && table().isSelected(id))) {
            return nullptr;
        }
        return swap(dc.bitmap);
    }
    return nullptr;
}

BOOL patternBlt(const Target& target, int x, int y, int width, int height, RasterOp op) {
    if (op.usesSource()) {
        return FALSE;
    }
    const QRect area = clipToImage(target.image->size(), x, y, width, height);
    const std::optional<QRgb> pattern = brushColor(target);
    if (area.isEmpty() || (op.usesPattern() && !pattern)) {
        return TRUE; // nothing to change; the hollow brush paints nothing
    }
    const PixelFormula formula = op.formula(pattern.value_or(0));
    if (target.pending != nullptr && area == target.image->rect() && formula.isFill()) {
        // A bitmap filled whole: the start of a picture, written when the
        // pixels are next read or changed otherwise.
        target.changed();
        *target.pending = Picture{formula(0, 0), {}};
        *target.uniform = formula(0, 0); // every pixel has that colour now
        return TRUE;
    }
    target.settle();
    patternBlit(*target.image, area, pattern.value_or(0), op);
    target.changed();
    return TRUE;
}

// Draws a figure of box whose outline path makePath builds on a rectangle.
template <typename MakePath> BOOL drawFigure(HDC hdc, FigureKey key, const MakePath& makePath) {
    const std::optional<Target> target = targetOf(hdc);
    if (!target) {
        return FALSE;
    }
    const Box& box = key.box;
    if (box.isEmpty()) {
        return TRUE;
    }
    Paint paint = paintOf(*target);
    if (target->uniform != nullptr && paint.fill && *target->uniform &&
        ((**target->uniform ^ *paint.fill) & RGB_MASK) == 0) {
        // Filling with the colour every pixel already has changes none: only
        // the outline is painted (the chart's white ellipse on its white
        // background, most of a big window's pixels).
        paint.fill.reset();
    }
    if (box.isThin()) {
        target->settle();
        target->paint([&](QPainter& painter) { paintThinFigure(painter, box, paint); });
    } else {
        if (paint.outline) {
            key.penWidth = paint.penWidth;
        }
        FigurePaths& paths = figureCache().paths(key, [&] {
            FigurePaths made =
                figurePaths(makePath(figureRect(box, paint.outline.has_value())), paint);
            if (std::optional<FigureRuns> runs = figureRuns(made)) {
                made.runs = std::make_shared<const FigureRuns>(std::move(*runs));
            }
            return made;
        });
        const QSize size = target->image->size();
        if (target->surface == nullptr) {
            figureCache().drawnOnBitmap(key);
        }
        const bool onPicture = target->pending != nullptr && *target->pending;
        if (target->surface == nullptr && !(paths.runs && paths.runs->fit(size)) &&
            (paths.paintedOn == size || (onPicture && coversLittleOf(paths, size))) &&
            figureCache().roomForLargeRuns()) {
            // A large figure drawn again on a bitmap of the size it was
            // last painted on (a restored window's steady wedge or ring):
            // its pixels are found once, and painted from then on. So are
            // those of a new figure on a small part of a picture not yet
            // written (a wedge whose value moves): cheaper than writing
            // the whole picture out to paint it with Qt.
            if (std::optional<FigureRuns> runs = figureRunsOn(paths, size)) {
                figureCache().keepLargeRuns(key,
                                            std::make_shared<const FigureRuns>(std::move(*runs)));
            }
        }
        const bool fromRuns = target->surface == nullptr && paths.runs && paths.runs->fit(size);
        if (fromRuns && onPicture && (*target->pending)->figures.size() < largestPicture) {
            // On a picture not yet written: it joins the picture.
            (*target->pending)->figures.push_back(PictureFigure{paths.runs, paint});
        } else if (fromRuns) {
            // A figure on a bitmap whose pixels are known: without a painter.
            target->settle();
            paintRuns(*target->image, *paths.runs, paint);
        } else {
            target->settle();
            target->paint([&](QPainter& painter) { paintFigure(painter, paths, paint); });
            paths.paintedOn = size;
        }
    }
    target->changed();
    return TRUE;
}

INT clampToInt(int value) {
    return static_cast<INT>(std::min<int>(value, std::numeric_limits<INT>::max()));
}

} // namespace
} // namespace pelmar::gdi

using namespace pelmar::gdi;
using pelmar::atTheDoor;

HDC WINAPI GetDC(HWND hWnd) {
    return atTheDoor<HDC>(nullptr, [&]() -> HDC {
        if (pelmar::findSurface(hWnd) == nullptr) {
            return nullptr;
        }
        const std::optional<ObjectId> id = newDeviceContext(hWnd, 0);
        return id ? handleOf<HDC>(*id) : nullptr;
    });
}

INT WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    return atTheDoor<INT>(0, [&]() -> INT {
        const DeviceContext* dc = table().find<DeviceContext>(toId(hDC));
        if (dc == nullptr || dc->isMemory() || dc->window != hWnd) {
            return 0;
        }
        table().remove(toId(hDC));
        return 1;
    });
}

void WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (lpRect == nullptr) {
        return;
    }
    *lpRect = RECT{0, 0, 0, 0};
    if (const pelmar::WindowSurface* surface = pelmar::findSurface(hWnd)) {
        lpRect->right = clampToInt(surface->image.width());
        lpRect->bottom = clampToInt(surface->image.height());
    }
}

HDC WINAPI CreateCompatibleDC(HDC hDC) {
    return atTheDoor<HDC>(nullptr, [&]() -> HDC {
        // A null DC stands for the screen, with which every DC is compatible.
        if (hDC != nullptr && table().find<DeviceContext>(toId(hDC)) == nullptr) {
            return nullptr;
        }
        const std::optional<ObjectId> id = newDeviceContext(nullptr, table().defaultBitmap());
        return id ? handleOf<HDC>(*id) : nullptr;
    });
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hDC, INT nWidth, INT nHeight) {
    return atTheDoor<HBITMAP>(nullptr, [&]() -> HBITMAP {
        const DeviceContext* dc = table().find<DeviceContext>(toId(hDC));
        if (dc == nullptr) {
            return nullptr;
        }
        // Compatible with what the DC draws on: a window is in colour; a
        // memory DC has the format of its selected bitmap, so a fresh one
        // (with its 1 x 1 monochrome bitmap) gives a monochrome bitmap.
        bool monochrome = false;
        QImage offered;
        if (dc->isMemory()) {
            const Bitmap* selected = table().find<Bitmap>(dc->bitmap);
            monochrome = selected == nullptr || selected->monochrome;
        } else if (pelmar::WindowSurface* surface = pelmar::findSurface(dc->window);
                   surface != nullptr && surface->back.size() == QSize(nWidth, nHeight)) {
            // A picture for the window, drawn in the window's second set of
            // pixels: copied in whole, it is shown from them as they are.
            offered = std::exchange(surface->back, QImage());
        }
        std::optional<Bitmap> bitmap = newBitmap(nWidth, nHeight, monochrome, std::move(offered));
        if (!bitmap) {
            return nullptr;
        }
        const std::optional<ObjectId> id = table().add(std::move(*bitmap));
        return id ? handleOf<HBITMAP>(*id) : nullptr;
    });
}

HGDIOBJ WINAPI SelectObject(HDC hDC, HGDIOBJ hObject) {
    return atTheDoor<HGDIOBJ>(nullptr, [&]() -> HGDIOBJ {
        DeviceContext* dc = table().find<DeviceContext>(toId(hDC));
        return dc == nullptr ? nullptr : selectInto(*dc, toId(hObject));
    });
}

BOOL WINAPI DeleteDC(HDC hDC) {
    return atTheDoor<BOOL>(FALSE, [&]() -> BOOL {
        const DeviceContext* dc = table().find<DeviceContext>(toId(hDC));
        if (dc == nullptr || !dc->isMemory()) {
            return FALSE; // a window's DC goes back with ReleaseDC
        }
        table().remove(toId(hDC));
        return TRUE;
    });
}

BOOL WINAPI DeleteObject(HGDIOBJ hObject) {
    return atTheDoor<BOOL>(FALSE, [&]() -> BOOL {
        const ObjectId id = toId(hObject);
        if (table().isStock(id)) {
            return TRUE;
        }
        if (!isDrawingObject(id) || table().isSelected(id)) {
            return FALSE;
        }
        if (Bitmap* bitmap = table().find<Bitmap>(id); bitmap != nullptr && !bitmap->monochrome) {
            sparePixels().offer(std::move(bitmap->image));
        }
        table().remove(id);
        return TRUE;
    });
}

HBRUSH WINAPI CreateSolidBrush(COLORREF crColor) {
    return atTheDoor<HBRUSH>(nullptr, [&]() -> HBRUSH {
        const std::optional<ObjectId> id = table().add(Brush{toRgb(crColor)});
        return id ? handleOf<HBRUSH>(*id) : nullptr;
    });
}

HPEN WINAPI CreatePen(INT nPenStyle, INT nWidth, COLORREF crColor) {
    return atTheDoor<HPEN>(nullptr, [&]() -> HPEN {
        Pen pen;
        if (nPenStyle == PS_SOLID) {
            // A width of 0 (or less) is the thinnest pen, one pixel.
            pen = Pen{toRgb(crColor), std::max<int>(nWidth, 1)};
        } else if (nPenStyle != PS_NULL) {
            return nullptr; // the layer draws solid and null pens only
        }
        const std::optional<ObjectId> id = table().add(pen);
        return id ? handleOf<HPEN>(*id) : nullptr;
    });
}

HGDIOBJ WINAPI GetStockObject(INT nIndex) {
    return atTheDoor<HGDIOBJ>(nullptr, [&]() -> HGDIOBJ {
        const std::optional<ObjectId> id = table().stockObject(nIndex);
        return id ? toHandle(*id) : nullptr;
    });
}

BOOL WINAPI PatBlt(HDC hDC, INT x, INT y, INT nWidth, INT nHeight, DWORD dwRop) {
    return atTheDoor<BOOL>(FALSE, [&]() -> BOOL {
        const std::optional<Target> target = targetOf(hDC);
        return target ? patternBlt(*target, x, y, nWidth, nHeight, RasterOp(dwRop)) : FALSE;
    });
}

BOOL WINAPI Ellipse(HDC hDC, INT left, INT top, INT right, INT bottom) {
    return atTheDoor<BOOL>(FALSE, [&]() -> BOOL {
        const FigureKey key{FigureKey::Kind::ellipse, Box{left, top, right, bottom}, {}, {}, {}};
        return drawFigure(hDC, key, [](const QRectF& rect) { return ellipsePath(rect); });
    });
}

BOOL WINAPI Pie(HDC hDC, INT left, INT top, INT right, INT bottom, INT xStart, INT yStart, INT xEnd,
                INT yEnd) {
    return atTheDoor<BOOL>(FALSE, [&]() -> BOOL {
        const QPoint start(xStart, yStart);
        const QPoint end(xEnd, yEnd);
        const FigureKey key{FigureKey::Kind::pie, Box{left, top, right, bottom}, start, end, {}};
        return drawFigure(hDC, key, [&](const QRectF& rect) { return piePath(rect, start, end); });
    });
}

BOOL WINAPI BitBlt(HDC hDestDC, INT x, INT y, INT nWidth, INT nHeight, HDC hSrcDC, INT xSrc,
                   INT ySrc, DWORD dwRop) {
    return atTheDoor<BOOL>(FALSE, [&]() -> BOOL {
        const std::optional<Target> dest = targetOf(hDestDC);
        if (!dest) {
            return FALSE;
        }
        const RasterOp op(dwRop);
        if (!op.usesSource()) {
            return patternBlt(*dest, x, y, nWidth, nHeight, op);
        }
        const std::optional<Target> source = targetOf(hSrcDC);
        if (!source) {
            return FALSE;
        }
        source->settle();
        dest->settle();
        const std::optional<BlitArea> area =
            clipBlit(dest->image->size(), QPoint(x, y), source->image->size(), QPoint(xSrc, ySrc),
                     nWidth, nHeight);
        const std::optional<QRgb> pattern = brushColor(*dest);
        if (!area || (op.usesPattern() && !pattern)) {
            return TRUE;
        }
        QImage& to = *dest->image;
        const QImage& from = *source->image;
        if (op.isSourceCopy() && !dest->monochrome && &from != &to &&
            area->destination == to.rect() && from.size() == to.size()) {
            // A copy of the whole image: the destination shares the source's
            // pixels, and whichever of the two is drawn on next gets a copy
            // of its own first (QImage copies on write). The pixels it had
            // are let go, and kept: a window lets go of the last chart here
            // at every sample, and the next chart is drawn on those pixels
            // (the bitmap deleted after the copy shares its pixels with the
            // window, so it has none to give). For a window with two sets
            // of pixels, that is how they take turns.
            sparePixels().offer(std::exchange(to, from));
        } else {
            sourceBlit(to, *area, from, pattern.value_or(0), op, dest->monochrome);
        }
        dest->changed();
        return TRUE;
    });
}

COLORREF WINAPI GetPixel(HDC hDC, INT x, INT y) {
    return atTheDoor<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
        const std::optional<Target> target = targetOf(hDC);
        if (!target || !target->image->rect().contains(x, y)) {
            return CLR_INVALID;
        }
        target->settle();
        return toColorRef(target->image->pixel(x, y));
    });
}
