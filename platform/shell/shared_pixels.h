// Window pixels the X server reads from this process's memory (MIT-SHM): a
// picture drawn in them is handed to the server in one request, with no copy
// into a backing store and none through the connection.
//
// Only where the server can share memory with us: X on a local socket,
// MIT-SHM 1.2 (segments passed as file descriptors, so nothing outlives the
// process), and a window of the screen's 24-bit depth. Anywhere else
// (Wayland, offscreen, a remote display) there are none, and the window is
// shown through Qt as before.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

namespace pelmar {

class SharedPixels {
public:
    virtual ~SharedPixels() = default;

    // Fresh pixels of the size (QImage::Format_RGB32, content undefined),
    // which put() can hand over; a null image where they cannot be had.
    virtual QImage allocate(QSize size) = 0;
    // Shows image, which must hold pixels from allocate(), at the top left
    // of the X window; false (and nothing shown) for any other image or a
    // window of another depth. The server reads the pixels after the call
    // returns: the caller draws the next picture into other pixels (the
    // window's two sets take turns).
    virtual bool put(std::uint32_t window, const QImage& image) = 0;
};

// The process's shared pixels on Qt's X connection, made at the first call;
// null where the server cannot share memory with us.
SharedPixels* sharedPixels();

} // namespace pelmar
