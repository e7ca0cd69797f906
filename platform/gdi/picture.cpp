#include "picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace pelmar::gdi {
namespace {

// The pictures last written, with the keys their images had just after.
class WrittenPictures {
public:
    bool holds(qint64 key, const Picture& picture) const {
        return std::any_of(written_.begin(), written_.end(), [&](const auto& entry) {
            return entry.first == key && entry.second == picture;
        });
    }

    void record(qint64 key, const Picture& picture) {
        // Two sets of a window's pixels and a bitmap or two besides.
        constexpr std::size_t kept = 4;
        if (written_.size() >= kept) {
            written_.erase(written_.begin());
        }
        written_.emplace_back(key, picture);
    }

private:
    std::vector<std::pair<qint64, Picture>> written_;
};

WrittenPictures& writtenPictures() {
    static WrittenPictures written;
    return written;
}

// One list of a figure's runs, followed down the rows.
class RunCursor {
public:
    RunCursor(const std::vector<PixelRun>& runs, QRgb colour)
        : next_(runs.begin()), end_(runs.end()),
          pixel_(qRgb(qRed(colour), qGreen(colour), qBlue(colour))) {}

    // Paints the runs of row y (the rows are asked for from the top down)
    // on line, width pixels wide.
    void paintRow(int y, QRgb* line, int width) {
        while (next_ != end_ && next_->row < y) {
            ++next_;
        }
        for (; next_ != end_ && next_->row == y; ++next_) {
            const int left = std::max(next_->left, 0);
            const int end = std::min(next_->end, width);
            if (left < end) {
                std::fill(line + left, line + end, pixel_);
            }
        }
    }

private:
    std::vector<PixelRun>::const_iterator next_;
    std::vector<PixelRun>::const_iterator end_;
    QRgb pixel_;
};

// The cursors of the picture's figures in painting order: each figure's
// inside, then its outline.
std::vector<RunCursor> cursorsOf(const Picture& picture) {
    std::vector<RunCursor> cursors;
    for (const PictureFigure& figure : picture.figures) {
        if (figure.paint.fill) {
            cursors.emplace_back(figure.runs->inside, *figure.paint.fill);
        }
        if (figure.paint.outline) {
            cursors.emplace_back(figure.runs->outline, *figure.paint.outline);
        }
    }
    return cursors;
}

} // namespace

bool PictureFigure::operator==(const PictureFigure& other) const {
    return runs == other.runs && paint.fill == other.paint.fill &&
           paint.outline == other.paint.outline;
}

void writePicture(QImage& image, const Picture& picture) {
    if (image.isNull() || writtenPictures().holds(image.cacheKey(), picture)) {
        return;
    }
    const int width = image.width();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(QRgb);
    const QRgb background =
        qRgb(qRed(picture.background), qGreen(picture.background), qBlue(picture.background));
    std::vector<RunCursor> cursors = cursorsOf(picture);
    // Each row is made in a line of its own, small enough to stay in the
    // cache, and copied into the image only where the image's row differs:
    // a row the last picture left as it is now costs a read, not a write.
    std::vector<QRgb> line(static_cast<std::size_t>(width));
    for (int y = 0; y < image.height(); ++y) {
        std::fill(line.begin(), line.end(), background);
        for (RunCursor& cursor : cursors) {
            cursor.paintRow(y, line.data(), width);
        }
        if (std::memcmp(image.constScanLine(y), line.data(), rowBytes) != 0) {
            std::memcpy(image.scanLine(y), line.data(), rowBytes);
        }
    }
    writtenPictures().record(image.cacheKey(), picture);
}

} // namespace pelmar::gdi
