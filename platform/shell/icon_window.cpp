/*
 * Keeps a small X window filled with the latest icon image and names it in a top-level window's
 * WM_HINTS. The X window is made by the first attachTo that finds a suitable screen; until then
 * show only stores the image. Once it exists, show resizes it when the image size changes and
 * copies the pixels in, and the event watch copies them again from the stored image on exposure.
 * Where create refuses the screen, the window id stays 0 and the other steps do nothing with it.
 */
#include "icon_window.h"

#include "x11_display.h"
#include "xcb_reply.h"

#include <QSysInfo>

#include <array>
#include <cstdlib>

#include <xcb/xcb.h>

namespace pelmar {

namespace {

// WM_HINTS as ICCCM lays it out: nine 32-bit fields.
enum HintField {
    // Each enumerator is its field's index in the property, so the order is fixed; hintFields, the
    // last, comes out as their count, 9.
    flags,
    input,
    initialState,
    iconPixmap,
    iconWindowField,
    iconX,
    iconY,
    iconMask,
    windowGroup,
    hintFields
};
// The bit in flags that marks the icon window field as set; window managers disregard the field
// without it.
constexpr std::uint32_t iconWindowHint = 1U << 3;

} // namespace

IconWindow::IconWindow() = default;

IconWindow::~IconWindow() {
    const std::optional<X11Display> display = x11Display();
    // The graphics context is made together with the window, so a nonzero window id covers both.
    if (display && iconWindow_ != 0) {
        xcb_free_gc(display->connection, gc_);
        xcb_destroy_window(display->connection, iconWindow_);
        xcb_flush(display->connection);
    }
}

void IconWindow::create(QSize wanted) {
    const std::optional<X11Display> display = x11Display();
    // Pixels are copied as 32-bit TrueColor, which is what 24- and 32-bit
    // screens take.
    if (!display || (display->rootDepth != 24 && display->rootDepth != 32) ||
        xcb_get_setup(display->connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        return;
    }
    xcb_connection_t* connection = display->connection;
    // A later call only resizes, so the window id already written in WM_HINTS, the graphics
    // context and the event watch stay valid.
    if (iconWindow_ != 0) {
        const std::array<std::uint32_t, 2> sizes{static_cast<std::uint32_t>(wanted.width()),
                                                 static_cast<std::uint32_t>(wanted.height())};
        xcb_configure_window(connection, iconWindow_,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, sizes.data());
        size_ = wanted;
        return;
    }
    iconWindow_ = xcb_generate_id(connection);
    // The values must follow the order of the mask's bits: back pixel first, then event mask.
    const std::array<std::uint32_t, 2> values{0xFFFFFF, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, display->rootDepth, iconWindow_, display->root, 0, 0,
                      static_cast<std::uint16_t>(wanted.width()),
                      static_cast<std::uint16_t>(wanted.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      display->rootVisual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values.data());
    gc_ = xcb_generate_id(connection);
    xcb_create_gc(connection, gc_, iconWindow_, 0, nullptr);
    size_ = wanted;
    events_ =
        std::make_unique<X11EventWatch>([this](const void* event) { return handleEvent(event); });
}

void IconWindow::attachTo(std::uint32_t topLevel) {
    const std::optional<X11Display> display = x11Display();
    if (!display || topLevel == 0) {
        return;
    }
    if (iconWindow_ == 0) {
        create(image_.isNull() ? QSize(32, 32) : image_.size());
    }
    // create may have refused the screen; WM_HINTS is then left untouched.
    if (iconWindow_ == 0) {
        return;
    }
    xcb_connection_t* connection = display->connection;
    std::array<std::uint32_t, hintFields> hints{};
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, topLevel, XCB_ATOM_WM_HINTS,
                                                XCB_ATOM_WM_HINTS, 0, hintFields),
                               nullptr));
    if (reply != nullptr) {
        const int length = xcb_get_property_value_length(reply.get());
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes, and only whole fields are taken: a property of 32 bytes fills
        // indexes 0 to 7 and leaves windowGroup 0. The read comes first because the write below
        // replaces all nine fields.
        for (int i = 0; i < hintFields && (i + 1) * 4 <= length; ++i) {
            hints[static_cast<std::size_t>(i)] = values[i];
        }
    }
    hints[flags] |= iconWindowHint;
    hints[iconWindowField] = iconWindow_;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, topLevel, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, hintFields, hints.data());
    xcb_flush(connection);
    attachedTo_ = topLevel;
}

void IconWindow::show(const QImage& shown) {
    // RGB32 takes four bytes a pixel, so rows have no padding and the image can be sent as one
    // block: 32 by 32 is 4096 bytes.
    image_ = shown.convertToFormat(QImage::Format_RGB32);
    if (iconWindow_ != 0 && image_.size() != size_) {
        create(image_.size());
    }
    copyPixels();
}

void IconWindow::copyPixels() {
    const std::optional<X11Display> display = x11Display();
    if (!display || iconWindow_ == 0 || image_.isNull()) {
        return;
    }
    // Format_RGB32 on a little-endian client is the 32-bit ZPixmap of a
    // least-significant-byte-first server, the only kind the window is made for.
    xcb_put_image(display->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, iconWindow_, gc_,
                  static_cast<std::uint16_t>(image_.width()),
                  static_cast<std::uint16_t>(image_.height()), 0, 0, 0, display->rootDepth,
                  static_cast<std::uint32_t>(image_.sizeInBytes()), image_.constBits());
    xcb_flush(display->connection);
}

bool IconWindow::handleEvent(const void* raw) {
    const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
    // The top bit marks events sent by another client with SendEvent; masking it off lets those
    // match too.
    if ((event.response_type & 0x7F) == XCB_EXPOSE) {
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (expose.window == iconWindow_) {
            // count is how many exposures of the same series still follow; as the whole image is
            // copied, once at the last is enough.
            if (expose.count == 0) {
                copyPixels();
            }
            return true;
        }
    }
    return false;
}

} // namespace pelmar
