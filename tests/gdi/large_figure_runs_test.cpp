// Large figures drawn again on a bitmap of the size they were last painted
// on are painted from the runs of their pixels: through every change a
// restored window's chart goes through (a value that moves, a resize, a
// brush of another colour, a bitmap no longer of one colour, a wedge past
// every edge), each step leaves the bitmap, pixel for pixel, as Qt painting
// every figure afresh leaves it.
#include "gdi_fixture.h"
#include "object_table.h"
#include "shapes.h"
#include "test_rows.h"

#include <QImage>
#include <QPainter>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

using gdi::Box;

constexpr QRgb red = qRgb(255, 0, 0);
constexpr QRgb green = qRgb(0, 255, 0);
constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb black = qRgb(0, 0, 0);

// One thing done to the bitmap: a fill of all of it or of a band across
// it, a figure, or a new bitmap of another size in its place.
struct Step {
    enum class Kind { fill, band, ellipse, pie, resize };
    Kind kind = Kind::fill;
    QRgb colour = white; // the brush's
    Box box;
    QPoint start; // a pie's
    QPoint end;
    int side = 0; // a resize's
};

Step fill(QRgb colour) {
    return Step{Step::Kind::fill, colour, {}, {}, {}, 0};
}
// The rows from top to bottom - 1, all across.
Step band(QRgb colour, int top, int bottom) {
    return Step{Step::Kind::band, colour, Box{0, top, 0, bottom}, {}, {}, 0};
}
Step ellipse(QRgb colour, Box box) {
    return Step{Step::Kind::ellipse, colour, box, {}, {}, 0};
}
Step pie(QRgb colour, Box box, QPoint start, QPoint end) {
    return Step{Step::Kind::pie, colour, box, start, end, 0};
}
Step resize(int side) {
    return Step{Step::Kind::resize, white, {}, {}, {}, side};
}

struct LargeRow {
    std::string name;
    int side; // the bitmap's, square
    std::vector<Step> steps;
    int penWidth = 1;
};

// A chart of a side x side window as the program draws it: the white
// background, the outline ellipse and two wedges of the given boxes, their
// rays through points as far out as for a window of raySide.
std::vector<Step> chart(int side, Box first, Box second, QRgb firstColour = green,
                        int raySide = 0) {
    const int far = 2 * (raySide > 0 ? raySide : side);
    return {fill(white), ellipse(white, Box{0, 0, side, side}),
            pie(firstColour, first, QPoint(0, far), QPoint(far, far / 2)),
            pie(red, second, QPoint(far, far / 2), QPoint(0, far))};
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<LargeRow> largeRows() {
    const Box whole{0, 0, 300, 300};
    const Box twice{-150, -150, 450, 450}; // a value of 2: past every edge
    const Box small{90, 90, 210, 210};
    const Box larger{80, 80, 220, 220};
    return {
        {"TheSameChartThreeTimes", 300,
         chart(300, whole, small) + chart(300, whole, small) + chart(300, whole, small)},
        {"AValueThatMoves", 300,
         chart(300, whole, small) + chart(300, whole, small) + chart(300, whole, larger) +
             chart(300, whole, larger) + chart(300, whole, small)},
        {"PastEveryEdge", 300,
         chart(300, twice, whole) + chart(300, twice, whole) + chart(300, twice, small)},
        // The same wedges (the same boxes and rays) on bitmaps of other
        // sizes: the pixels found on one size are not those of another.
        {"AResizeAndBack", 300,
         chart(300, twice, small) + chart(300, twice, small) + std::vector{resize(400)} +
             chart(400, twice, small, green, 300) + chart(400, twice, small, green, 300) +
             std::vector{resize(300)} + chart(300, twice, small) + chart(300, twice, small)},
        {"AResizeToASmallerBitmap", 400,
         chart(400, twice, whole) + chart(400, twice, whole) + std::vector{resize(200)} +
             chart(200, twice, whole, green, 400) + chart(200, twice, whole, green, 400)},
        {"ABrushOfAnotherColour", 300,
         chart(300, whole, small, green) + chart(300, whole, small, green) +
             chart(300, whole, small, red) + chart(300, whole, small, green)},
        // A white ellipse on a white bitmap paints only its outline; once a
        // band is filled black across it, its inside is filled again.
        {"ABitmapNoLongerOfOneColour", 300,
         chart(300, whole, small) + chart(300, whole, small) +
             std::vector{fill(white), band(black, 100, 140), ellipse(white, whole),
                         ellipse(white, whole), fill(white), ellipse(white, whole)}},
        {"AFigureOverOneFromItsRuns", 300,
         chart(300, whole, small) + chart(300, whole, small) +
             std::vector{pie(green, whole, QPoint(0, 600), QPoint(600, 300)), ellipse(red, larger),
                         ellipse(red, larger)}},
        // A white figure over wedges painted from their runs on a white
        // bitmap: the bitmap is no longer all white, so it is filled.
        {"AWhiteFigureOverWedgesFromTheirRuns", 300,
         chart(300, whole, small) + chart(300, whole, small) +
             std::vector{ellipse(white, larger), ellipse(white, larger)}},
        {"AWiderPen", 300, chart(300, twice, larger) + chart(300, twice, larger), 3},
    };
}

// Where two images of one size differ first, or empty when none does.
std::optional<std::string> firstDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        return "the bitmap is not of the expected size";
    }
    for (int y = 0; y < expected.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if ((a[x] ^ e[x]) & 0x00FFFFFF) {
                std::ostringstream out;
                out << "at (" << x << ", " << y << "): " << std::hex << a[x] << " instead of "
                    << e[x];
                return out.str();
            }
        }
    }
    return std::nullopt;
}

class LargeFigureRunsTest : public GdiTest, public ::testing::WithParamInterface<LargeRow> {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        makeWindow(1, 1);
        HDC hdcWindow = GetDC(window);
        hdc_ = CreateCompatibleDC(hdcWindow);
        ReleaseDC(window, hdcWindow);
        pen_ = CreatePen(PS_SOLID, GetParam().penWidth, RGB(0, 0, 0));
        oldPen_ = SelectObject(hdc_, pen_);
        newBitmap(GetParam().side);
        oldBrush_ = SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
    }
    void TearDown() override {
        SelectObject(hdc_, oldBrush_);
        SelectObject(hdc_, oldPen_);
        DeleteObject(SelectObject(hdc_, oldBitmap_));
        DeleteDC(hdc_);
        DeleteObject(pen_);
        for (HBRUSH brush : brushes_) {
            DeleteObject(brush);
        }
        GdiTest::TearDown();
    }

    // A bitmap of the side in place of the one selected; the expected
    // pixels start as the new bitmap's own, which are undefined.
    void newBitmap(int side) {
        makeWindow(1, 1);
        HDC hdcWindow = GetDC(window);
        HBITMAP bitmap = CreateCompatibleBitmap(hdcWindow, side, side);
        ReleaseDC(window, hdcWindow);
        HGDIOBJ old = SelectObject(hdc_, bitmap);
        if (oldBitmap_ == nullptr) {
            oldBitmap_ = old;
        } else {
            DeleteObject(old);
        }
        bitmap_ = bitmap;
        expected_ = pixels().copy();
    }

    QImage& pixels() const {
        return gdi::ObjectTable::instance().find<gdi::Bitmap>(gdi::toId(bitmap_))->image;
    }

    void selectBrush(QRgb colour) {
        HBRUSH brush = CreateSolidBrush(RGB(qRed(colour), qGreen(colour), qBlue(colour)));
        brushes_.push_back(brush);
        SelectObject(hdc_, brush);
    }

    // The step through GDI, and on the expected pixels as Qt paints it
    // with paths made for it alone.
    void take(const Step& step) {
        if (step.kind == Step::Kind::resize) {
            newBitmap(step.side);
            return;
        }
        selectBrush(step.colour);
        const Box& b = step.box;
        const int width = expected_.width();
        const gdi::Paint paint{step.colour, black, GetParam().penWidth};
        QPainter painter(&expected_);
        painter.setRenderHint(QPainter::Antialiasing, false);
        switch (step.kind) {
        case Step::Kind::fill:
            ASSERT_TRUE(PatBlt(hdc_, 0, 0, width, expected_.height(), PATCOPY));
            painter.fillRect(expected_.rect(), QColor(step.colour));
            break;
        case Step::Kind::band:
            ASSERT_TRUE(PatBlt(hdc_, 0, b.top, width, b.bottom - b.top, PATCOPY));
            painter.fillRect(QRect(0, b.top, width, b.bottom - b.top), QColor(step.colour));
            break;
        case Step::Kind::ellipse:
            ASSERT_TRUE(Ellipse(hdc_, b.left, b.top, b.right, b.bottom));
            gdi::paintFigure(painter,
                             gdi::figurePaths(gdi::ellipsePath(gdi::figureRect(b, true)), paint),
                             paint);
            break;
        case Step::Kind::pie:
            ASSERT_TRUE(Pie(hdc_, b.left, b.top, b.right, b.bottom, step.start.x(), step.start.y(),
                            step.end.x(), step.end.y()));
            gdi::paintFigure(
                painter,
                gdi::figurePaths(gdi::piePath(gdi::figureRect(b, true), step.start, step.end),
                                 paint),
                paint);
            break;
        case Step::Kind::resize:
            break;
        }
    }

    HDC hdc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HPEN pen_ = nullptr;
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
    std::vector<HBRUSH> brushes_;
    QImage expected_;
};

TEST_P(LargeFigureRunsTest, EveryStepPaintsWhatQtPaintsAfresh) {
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        take(steps[i]);
        if (HasFatalFailure()) {
            return;
        }
        const std::optional<std::string> difference = firstDifference(pixels(), expected_);
        ASSERT_FALSE(difference) << "after step " << i << ": " << *difference;
    }
}

INSTANTIATE_TEST_SUITE_P(Charts, LargeFigureRunsTest, ::testing::ValuesIn(largeRows()), RowName{});

// A large figure keeps runs only once it is drawn again on a bitmap of the
// size it was last painted on, and those fit that size alone.
TEST_F(GdiTest, ALargeFigureKeepsRunsForItsSizeOnceDrawnAgain) {
    const gdi::FigureKey key{gdi::FigureKey::Kind::ellipse, Box{1, 2, 299, 297}, {}, {}, 1};
    const auto cached = [&key]() -> const gdi::FigurePaths& {
        return gdi::figureCache().paths(key, [] {
            ADD_FAILURE() << "the figure drawn is not in the cache";
            return gdi::FigurePaths{};
        });
    };
    HDC hdc = makeCanvas(300, 300);
    ASSERT_TRUE(Ellipse(hdc, 1, 2, 299, 297));
    EXPECT_FALSE(cached().runs) << "a figure drawn once";
    ASSERT_TRUE(Ellipse(hdc, 1, 2, 299, 297));
    ASSERT_TRUE(cached().runs);
    EXPECT_TRUE(cached().runs->fit(QSize(300, 300)));
    EXPECT_FALSE(cached().runs->fit(QSize(301, 300)));
    EXPECT_FALSE(cached().runs->fit(QSize(299, 299)));
    releaseCanvas(hdc);
}

} // namespace
} // namespace pelmar::test
