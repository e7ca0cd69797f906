// The pixels of the last bitmap let go, kept for the next bitmap of their
// size. The program draws its chart into a new bitmap the size of the client
// area at every sample and deletes it after the copy into the window; with
// the pixels kept, no sample allocates and frees them again (for a restored
// window, megabytes: past the C library's largest reused block, 32 MB with
// glibc, every new bitmap would be fresh pages from the system, each one
// faulted in as the chart is drawn).
//
// A cache. Key: the size of a colour bitmap (Format_RGB32). Never stale:
// pixels that anything else still refers to are never kept; kept pixels are
// taken once, or replaced by the next ones let go; and their content is
// whatever was drawn last, as a new colour bitmap's content is undefined.
// Pinned by bitmap_reuse_test.cpp.
#pragma once

#include <QImage>
#include <QSize>

namespace pelmar::gdi {

class SparePixels {
public:
    // Keeps image (Format_RGB32), in place of the one kept before, if
    // nothing else refers to its pixels: no other image shares them and no
    // painter paints on them. Anything else is let go as it is.
    void offer(QImage image);
    // The pixels kept, if they have the size; a null image otherwise. Their
    // content is whatever was last drawn on them.
    QImage take(QSize size);

private:
    QImage spare_;
};

SparePixels& sparePixels();

} // namespace pelmar::gdi
