#include "shared_pixels.h"

#include "unique_fd.h"
#include "x11_display.h"
#include "xcb_reply.h"

#include <QtGlobal>

#include <cstddef>
#include <map>
#include <optional>

#include <sys/mman.h>
#include <sys/socket.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace pelmar {
namespace {

// Pixels smaller than this (an icon's) are not worth a segment of their own.
constexpr qsizetype smallestShared = qsizetype{64} * 1024;

// Whether the connection is the one Qt still has open: a segment let go
// after the application ended has no connection to detach from (the server
// dropped the segment when the connection closed).
bool stillConnected(xcb_connection_t* connection) {
    const std::optional<X11Display> display = x11Display();
    return display && display->connection == connection;
}

// Whether the server is on this machine, reached through a local socket:
// only there can it map our memory.
bool localConnection(xcb_connection_t* connection) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = xcb_get_file_descriptor(connection);
    return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// MIT-SHM 1.2, which takes a segment as a file descriptor.
bool sharesByDescriptor(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    const XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version != nullptr && (version->major_version > 1 ||
                                  (version->major_version == 1 && version->minor_version >= 2));
}

// The server lays a 24-bit pixel out as QImage::Format_RGB32 does: 32 bits
// a pixel, least significant byte first.
bool serverPixelsAreRgb32(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == 24) {
            return formats.data->bits_per_pixel == 32;
        }
    }
    return false;
}

// Whether the visual is true colour with red, green and blue where
// QImage::Format_RGB32 keeps them.
bool visualIsRgb32(xcb_connection_t* connection, xcb_visualid_t visual) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t& type = *visuals.data;
                if (type.visual_id == visual) {
                    return depths.data->depth == 24 && type._class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           type.red_mask == 0xFF0000 && type.green_mask == 0xFF00 &&
                           type.blue_mask == 0xFF;
                }
            }
        }
    }
    return false;
}

// The segments handed out and not yet let go, by the address of their pixels.
using LiveSegments = std::map<const uchar*, xcb_shm_seg_t>;

// One segment: its mapping, and its id on the server.
struct Segment {
    xcb_connection_t* connection = nullptr;
    xcb_shm_seg_t id = 0;
    uchar* pixels = nullptr;
    std::size_t bytes = 0;
    std::shared_ptr<LiveSegments> live;
};

// Called by QImage when the last image holding a segment's pixels goes.
void releaseSegment(void* info) {
    const std::unique_ptr<Segment> segment(static_cast<Segment*>(info));
    segment->live->erase(segment->pixels);
    if (stillConnected(segment->connection)) {
        xcb_shm_detach(segment->connection, segment->id);
        xcb_flush(segment->connection);
    }
    munmap(segment->pixels, segment->bytes);
}

class X11SharedPixels : public SharedPixels {
public:
    explicit X11SharedPixels(xcb_connection_t* connection) : connection_(connection) {}
    ~X11SharedPixels() override {
        if (gc_ != 0 && stillConnected(connection_)) {
            xcb_free_gc(connection_, gc_);
        }
    }
    X11SharedPixels(const X11SharedPixels&) = delete;
    X11SharedPixels& operator=(const X11SharedPixels&) = delete;

    QImage allocate(QSize size) override {
        const qsizetype bytes = qsizetype{size.width()} * size.height() * 4;
        if (size.isEmpty() || bytes < smallestShared) {
            return QImage();
        }
        UniqueFd fd(memfd_create("pelmar-window", MFD_CLOEXEC));
        if (!fd || ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) {
            return QImage();
        }
        void* mapped = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                            MAP_SHARED, fd.get(), 0);
        if (mapped == MAP_FAILED) {
            return QImage();
        }
        auto segment = std::make_unique<Segment>();
        segment->connection = connection_;
        segment->id = xcb_generate_id(connection_);
        segment->pixels = static_cast<uchar*>(mapped);
        segment->bytes = static_cast<std::size_t>(bytes);
        segment->live = live_;
        // xcb sends the descriptor and closes it; the server maps it read-only.
        const xcb_void_cookie_t attached =
            xcb_shm_attach_fd_checked(connection_, segment->id, fd.release(), 1);
        if (XcbReply<xcb_generic_error_t>(xcb_request_check(connection_, attached)) != nullptr) {
            munmap(mapped, segment->bytes);
            return QImage();
        }
        live_->emplace(segment->pixels, segment->id);
        uchar* pixels = segment->pixels;
        return QImage(pixels, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32,
                      releaseSegment, segment.release());
    }

    bool put(std::uint32_t window, const QImage& image) override {
        const auto segment = live_->find(image.constBits());
        if (segment == live_->end() || image.format() != QImage::Format_RGB32 ||
            image.bytesPerLine() != image.width() * 4 || !takes(window)) {
            return false;
        }
        const auto width = static_cast<std::uint16_t>(image.width());
        const auto height = static_cast<std::uint16_t>(image.height());
        xcb_shm_put_image(connection_, window, gc_, width, height, 0, 0, width, height, 0, 0, 24,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment->second, 0);
        xcb_flush(connection_);
        return true;
    }

private:
    // Whether the window has the depth and visual our pixels are laid out
    // for; asked once a window, when it is first shown this way.
    bool takes(std::uint32_t window) {
        if (window == window_) {
            return windowTakes_;
        }
        window_ = window;
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr));
        windowTakes_ = attributes != nullptr && visualIsRgb32(connection_, attributes->visual);
        if (windowTakes_ && gc_ == 0) {
            // A put makes no exposure events: nothing of the window is read.
            gc_ = xcb_generate_id(connection_);
            const std::uint32_t noExposures = 0;
            xcb_create_gc(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        }
        return windowTakes_;
    }

    xcb_connection_t* connection_;
    std::shared_ptr<LiveSegments> live_ = std::make_shared<LiveSegments>();
    xcb_gcontext_t gc_ = 0;
    std::uint32_t window_ = 0;
    bool windowTakes_ = false;
};

std::unique_ptr<SharedPixels> makeSharedPixels() {
    const std::optional<X11Display> display = x11Display();
    if (!display || !localConnection(display->connection) ||
        !sharesByDescriptor(display->connection) || !serverPixelsAreRgb32(display->connection)) {
        return nullptr;
    }
    return std::make_unique<X11SharedPixels>(display->connection);
}

} // namespace

SharedPixels* sharedPixels() {
    static const std::unique_ptr<SharedPixels> made = makeSharedPixels();
    return made.get();
}

} // namespace pelmar
