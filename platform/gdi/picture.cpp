#include "picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <list>
#include <utility>

namespace pelmar::gdi {
namespace {

// The pictures last written, with the keys their images had just after.
class WrittenPictures {
public:
    // The picture last written into the pixels of the image with key, if
    // they still hold it.
    const Picture* find(qint64 key) const {
        const auto found = std::find_if(written_.begin(), written_.end(),
                                        [key](const auto& entry) { return entry.first == key; });
        return found == written_.end() ? nullptr : &found->second;
    }

    void record(qint64 key, Picture picture) {
        std::erase_if(written_, [key](const auto& entry) { return entry.first == key; });
        // Two sets of a window's pixels and a bitmap or two besides.
        constexpr std::size_t kept = 4;
        if (written_.size() >= kept) {
            written_.erase(written_.begin());
        }
        written_.emplace_back(key, std::move(picture));
    }

private:
    std::vector<std::pair<qint64, Picture>> written_;
};

WrittenPictures& writtenPictures() {
    static WrittenPictures written;
    return written;
}

QRgb opaque(QRgb colour) {
    return qRgb(qRed(colour), qGreen(colour), qBlue(colour));
}

// A row of one colour, to copy pixels of that colour from: the C library's
// copy is many times faster than storing pixel after pixel.
class ColourLine {
public:
    ColourLine(QRgb colour, int width)
        : colour_(opaque(colour)), pixels_(static_cast<std::size_t>(width), colour_) {}

    QRgb colour() const { return colour_; }

    void paint(QRgb* to, int count) const {
        std::memcpy(to, pixels_.data(), static_cast<std::size_t>(count) * sizeof(QRgb));
    }

private:
    QRgb colour_;
    std::vector<QRgb> pixels_;
};

// The lines of the colours a picture is painted with, one a colour.
class ColourLines {
public:
    explicit ColourLines(int width) : width_(width) {}

    // The line of colour, made at its first use; it stays where it is
    // (the lines are kept in a list).
    const ColourLine& of(QRgb colour) {
        const auto found = std::find_if(lines_.begin(), lines_.end(), [colour](const auto& line) {
            return line.colour() == opaque(colour);
        });
        return found != lines_.end() ? *found : lines_.emplace_back(colour, width_);
    }

private:
    int width_;
    std::list<ColourLine> lines_;
};

// One list of a figure's runs, followed down the rows.
class RunCursor {
public:
    RunCursor(const std::vector<PixelRun>& runs, const ColourLine& colour)
        : next_(runs.begin()), end_(runs.end()), colour_(&colour) {}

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
                colour_->paint(line + left, end - left);
            }
        }
    }

private:
    std::vector<PixelRun>::const_iterator next_;
    std::vector<PixelRun>::const_iterator end_;
    const ColourLine* colour_;
};

// The rows from first to last, inclusive; empty when first > last.
struct Rows {
    int first = 0;
    int last = -1;

    void add(const std::vector<PixelRun>& runs) {
        if (runs.empty()) {
            return;
        }
        // Runs go down the rows.
        first = last < first ? runs.front().row : std::min(first, runs.front().row);
        last = std::max(last, runs.back().row);
    }
};

// The rows where the pixels holding before may differ from picture's.
Rows rowsToWrite(const Picture* before, const Picture& picture, int height) {
    const Rows all{0, height - 1};
    if (before == nullptr || before->background != picture.background ||
        before->figures.size() != picture.figures.size()) {
        return all;
    }
    // The same figures but for a few: a row none of those reaches is made
    // of the same figures in the same order as it was.
    Rows rows;
    for (std::size_t i = 0; i < picture.figures.size(); ++i) {
        if (!(before->figures[i] == picture.figures[i])) {
            for (const PictureFigure* figure : {&before->figures[i], &picture.figures[i]}) {
                rows.add(figure->runs->inside);
                rows.add(figure->runs->outline);
            }
        }
    }
    return Rows{std::max(rows.first, 0), std::min(rows.last, height - 1)};
}

} // namespace

bool PictureFigure::operator==(const PictureFigure& other) const {
    return runs == other.runs && paint.fill == other.paint.fill &&
           paint.outline == other.paint.outline;
}

void writePicture(QImage& image, const Picture& picture) {
    if (image.isNull()) {
        return;
    }
    const Picture* before = writtenPictures().find(image.cacheKey());
    if (before != nullptr && *before == picture) {
        return; // the pixels hold it already
    }
    const int width = image.width();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(QRgb);
    ColourLines colours(width);
    const ColourLine& background = colours.of(picture.background);
    std::vector<RunCursor> cursors;
    for (const PictureFigure& figure : picture.figures) {
        if (figure.paint.fill) {
            cursors.emplace_back(figure.runs->inside, colours.of(*figure.paint.fill));
        }
        if (figure.paint.outline) {
            cursors.emplace_back(figure.runs->outline, colours.of(*figure.paint.outline));
        }
    }
    // Each row is made in a line of its own, small enough to stay in the
    // cache, and copied into the image only where the image's row differs:
    // a row that already holds it costs a read, not a write.
    const Rows rows = rowsToWrite(before, picture, image.height());
    std::vector<QRgb> line(static_cast<std::size_t>(width));
    for (int y = rows.first; y <= rows.last; ++y) {
        background.paint(line.data(), width);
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
