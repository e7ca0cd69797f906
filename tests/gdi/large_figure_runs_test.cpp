// Large figures drawn again on a bitmap of the size they were last painted
// on are painted from the runs of their pixels: through every change a
// restored window's chart goes through (a value that moves, a resize, a
// brush of another colour, a bitmap no longer of one colour, a wedge past
// every edge), each step leaves the bitmap, pixel for pixel, as Qt painting
// every figure afresh leaves it.
#include "gdi_fixture.h"
#include "image_difference.h"
#include "object_table.h"
#include "picture.h"
#include "shapes.h"
#include "test_rows.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

using gdi::Box;

constexpr QRgb red = qRgb(255, 0, 0);
constexpr QRgb green = qRgb(0, 255, 0);
constexpr QRgb yellow = qRgb(255, 255, 0);
constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb black = qRgb(0, 0, 0);

// One thing done to the bitmap: a fill of all of it or of a band across
// it, a figure, or a new bitmap of another size in its place.
struct Step {
    enum class Kind { fill, band, block, ellipse, pie, resize, swap, read };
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
// A black block copied in with its top left at (x, y).
Step block(int x, int y) {
    return Step{Step::Kind::block, white, Box{x, y, x, y}, {}, {}, 0};
}
// Drawing goes on in the other of two bitmaps, as in a window's two sets.
Step swap() {
    return Step{Step::Kind::swap, white, {}, {}, {}, 0};
}
// The pixel at (x, y), read back.
Step read(int x, int y) {
    return Step{Step::Kind::read, white, Box{x, y, x, y}, {}, {}, 0};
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

// More small figures on one fill than a picture holds, each overlapping the
// last.
std::vector<Step> manyFigures(int count) {
    std::vector<Step> steps{fill(white)};
    for (int i = 0; i < count; ++i) {
        const int x = i * 7 % 200; // within the extent of small runs
        const int y = i * 13 % 200;
        steps.push_back(ellipse(i % 2 == 0 ? red : green, Box{x, y, x + 40, y + 30}));
    }
    return steps;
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
        // Two bitmaps taking turns, each drawn on the chart it held.
        {"TwoSetsTakingTurns", 300,
         chart(300, whole, small) + std::vector{swap()} + chart(300, whole, small) +
             std::vector{swap()} + chart(300, whole, small) + std::vector{swap()} +
             chart(300, whole, small) + std::vector{swap()} + chart(300, whole, larger) +
             std::vector{swap()} + chart(300, whole, larger) + std::vector{swap()} +
             chart(300, whole, small) + std::vector{swap()} + chart(300, twice, small) +
             std::vector{swap()} + chart(300, whole, small)},
        // The chart drawn again on pixels changed by other means since.
        {"ABlockCopiedInBetween", 300,
         chart(300, whole, small) + chart(300, whole, small) + std::vector{block(130, 200)} +
             chart(300, whole, small) + std::vector{swap(), swap(), block(0, 0)} +
             chart(300, whole, small)},
        {"ABandFilledInBetween", 300,
         chart(300, whole, small) + chart(300, whole, small) + std::vector{band(red, 0, 30)} +
             chart(300, whole, small)},
        {"ReadBetweenTheWedges", 300,
         chart(300, whole, small) + chart(300, whole, small) +
             std::vector{fill(white), ellipse(white, whole), read(150, 1),
                         pie(green, whole, QPoint(0, 600), QPoint(600, 300)), read(150, 250),
                         pie(red, small, QPoint(600, 300), QPoint(0, 600)), read(150, 100)}},
        // A small wedge whose value moves at every chart, drawn once each.
        {"ASmallWedgeThatMovesAmongThem", 300,
         chart(300, twice, whole) + chart(300, twice, whole) +
             std::vector{fill(white), ellipse(white, whole),
                         pie(green, Box{120, 120, 180, 180}, QPoint(0, 600), QPoint(600, 300)),
                         pie(red, whole, QPoint(600, 300), QPoint(0, 600)), fill(white),
                         ellipse(white, whole),
                         pie(green, Box{118, 118, 182, 182}, QPoint(0, 600), QPoint(600, 300)),
                         pie(red, whole, QPoint(600, 300), QPoint(0, 600)), swap(), fill(white),
                         ellipse(white, whole),
                         pie(green, Box{116, 116, 184, 184}, QPoint(0, 600), QPoint(600, 300)),
                         pie(red, whole, QPoint(600, 300), QPoint(0, 600))}},
        {"MoreFiguresThanAPictureHolds", 300,
         manyFigures(static_cast<int>(gdi::largestPicture) + 20)},
        // A wedge drawn for the first time among wedges drawn before.
        {"ANewWedgeAmongThem", 300,
         chart(300, whole, small) + chart(300, whole, small) +
             std::vector{fill(white), ellipse(white, whole),
                         pie(green, whole, QPoint(0, 600), QPoint(600, 300)),
                         pie(yellow, larger, QPoint(600, 300), QPoint(0, 600)),
                         pie(red, small, QPoint(600, 300), QPoint(0, 600))}},
    };
}

class LargeFigureRunsTest : public GdiTest, public ::testing::WithParamInterface<LargeRow> {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        makeWindow(1, 1);
        HDC hdcWindow = GetDC(window);
        hdc_ = CreateCompatibleDC(hdcWindow);
        blockDc_ = CreateCompatibleDC(hdcWindow);
        block_ = CreateCompatibleBitmap(hdcWindow, blockSide, blockSide);
        ReleaseDC(window, hdcWindow);
        oldBlock_ = SelectObject(blockDc_, block_);
        PatBlt(blockDc_, 0, 0, blockSide, blockSide, BLACKNESS);
        pen_ = CreatePen(PS_SOLID, GetParam().penWidth, RGB(0, 0, 0));
        oldPen_ = SelectObject(hdc_, pen_);
        for (int set = 0; set < 2; ++set) {
            current_ = set;
            newBitmap(GetParam().side);
        }
        current_ = 0;
        SelectObject(hdc_, bitmaps_[0]);
        oldBrush_ = SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
    }
    void TearDown() override {
        SelectObject(hdc_, oldBrush_);
        SelectObject(hdc_, oldPen_);
        SelectObject(hdc_, oldBitmap_);
        DeleteDC(hdc_);
        SelectObject(blockDc_, oldBlock_);
        DeleteDC(blockDc_);
        for (HGDIOBJ object :
             {HGDIOBJ(bitmaps_[0]), HGDIOBJ(bitmaps_[1]), HGDIOBJ(block_), HGDIOBJ(pen_)}) {
            DeleteObject(object);
        }
        for (HBRUSH brush : brushes_) {
            DeleteObject(brush);
        }
        GdiTest::TearDown();
    }

    // A bitmap of the side in place of the current one, selected; the
    // expected pixels start as the new bitmap's own, which are undefined.
    void newBitmap(int side) {
        makeWindow(1, 1);
        HDC hdcWindow = GetDC(window);
        HBITMAP bitmap = CreateCompatibleBitmap(hdcWindow, side, side);
        ReleaseDC(window, hdcWindow);
        HGDIOBJ old = SelectObject(hdc_, bitmap);
        if (oldBitmap_ == nullptr) {
            oldBitmap_ = old;
        }
        if (bitmaps_[current_] != nullptr) {
            DeleteObject(bitmaps_[current_]);
        }
        bitmaps_[current_] = bitmap;
        expected_[current_] = pixels().copy();
    }

    // The current bitmap's pixels, with what was drawn on it written into
    // them (as reading one of them through GDI writes it).
    QImage& pixels() const {
        GetPixel(hdc_, 0, 0);
        return gdi::ObjectTable::instance().find<gdi::Bitmap>(gdi::toId(bitmaps_[current_]))->image;
    }

    std::optional<std::string> difference() const {
        return firstDifference(pixels(), expected_[current_], colourBits);
    }

    void selectBrush(QRgb colour) {
        HBRUSH brush = CreateSolidBrush(RGB(qRed(colour), qGreen(colour), qBlue(colour)));
        brushes_.push_back(brush);
        SelectObject(hdc_, brush);
    }

    // The step through GDI, and on the expected pixels as Qt paints it
    // with paths made for it alone.
    void take(const Step& step) {
        switch (step.kind) {
        case Step::Kind::resize:
            newBitmap(step.side);
            return;
        case Step::Kind::swap:
            current_ = 1 - current_;
            SelectObject(hdc_, bitmaps_[current_]);
            return;
        case Step::Kind::read:
            EXPECT_EQ(GetPixel(hdc_, step.box.left, step.box.top) & 0xFFFFFF,
                      RGB(qRed(expected_[current_].pixel(step.box.left, step.box.top)),
                          qGreen(expected_[current_].pixel(step.box.left, step.box.top)),
                          qBlue(expected_[current_].pixel(step.box.left, step.box.top))));
            return;
        default:
            break;
        }
        selectBrush(step.colour);
        const Box& b = step.box;
        QImage& expected = expected_[current_];
        const int width = expected.width();
        const gdi::Paint paint{step.colour, black, GetParam().penWidth};
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, false);
        switch (step.kind) {
        case Step::Kind::fill:
            ASSERT_TRUE(PatBlt(hdc_, 0, 0, width, expected.height(), PATCOPY));
            painter.fillRect(expected.rect(), QColor(step.colour));
            break;
        case Step::Kind::band:
            ASSERT_TRUE(PatBlt(hdc_, 0, b.top, width, b.bottom - b.top, PATCOPY));
            painter.fillRect(QRect(0, b.top, width, b.bottom - b.top), QColor(step.colour));
            break;
        case Step::Kind::block:
            ASSERT_TRUE(BitBlt(hdc_, b.left, b.top, blockSide, blockSide, blockDc_, 0, 0, SRCCOPY));
            painter.fillRect(QRect(b.left, b.top, blockSide, blockSide), QColor(black));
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
        default:
            break;
        }
    }

    static constexpr int blockSide = 40;

    HDC hdc_ = nullptr;
    HBITMAP bitmaps_[2] = {nullptr, nullptr};
    QImage expected_[2];
    int current_ = 0;
    HGDIOBJ oldBitmap_ = nullptr;
    HDC blockDc_ = nullptr;
    HBITMAP block_ = nullptr;
    HGDIOBJ oldBlock_ = nullptr;
    HPEN pen_ = nullptr;
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
    std::vector<HBRUSH> brushes_;
};

// Each step read back at once: every figure lands on pixels already written.
TEST_P(LargeFigureRunsTest, EveryStepPaintsWhatQtPaintsAfresh) {
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        take(steps[i]);
        if (HasFatalFailure()) {
            return;
        }
        const std::optional<std::string> different = difference();
        ASSERT_FALSE(different) << "after step " << i << ": " << *different;
    }
}

// Read back only when a chart is done (before the next fill, a change of
// bitmap and at the end): the figures since a fill are written together.
TEST_P(LargeFigureRunsTest, EveryChartPaintsWhatQtPaintsAfresh) {
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step::Kind kind = steps[i].kind;
        if (kind == Step::Kind::fill || kind == Step::Kind::swap) {
            const std::optional<std::string> different = difference();
            ASSERT_FALSE(different) << "before step " << i << ": " << *different;
        }
        take(steps[i]);
        if (HasFatalFailure()) {
            return;
        }
    }
    const std::optional<std::string> different = difference();
    EXPECT_FALSE(different) << "at the end: " << *different;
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

// A picture not yet written holds no more than so many figures, however
// many are drawn on one fill.
TEST_F(GdiTest, APictureHoldsNoMoreThanItsLargestNumberOfFigures) {
    HDC hdc = makeCanvas(300, 300);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, 1, 1); // only to find the one selected
    HGDIOBJ selected = SelectObject(hdc, bitmap);
    SelectObject(hdc, selected);
    DeleteObject(bitmap);
    const gdi::Bitmap& canvas =
        *gdi::ObjectTable::instance().find<gdi::Bitmap>(gdi::toId(selected));
    std::size_t most = 0;
    for (int i = 0; i < static_cast<int>(gdi::largestPicture) * 2; ++i) {
        EXPECT_TRUE(Ellipse(hdc, i % 200, i % 190, i % 200 + 30, i % 190 + 20)); // with runs
        most = std::max(most, canvas.pending ? canvas.pending->figures.size() : 0);
    }
    EXPECT_EQ(most, gdi::largestPicture);
    releaseCanvas(hdc);
}

// Only so many large figures keep runs: with more figures in use than
// places, the ones that have places keep them and the others are painted
// with Qt; a figure no longer drawn gives its place up to one that is.
TEST_F(GdiTest, LargeFiguresInUseKeepTheirRunsAndOnesNoLongerDrawnGiveThemUp) {
    const std::size_t places = gdi::FigureCache::largeRunsKept;
    const int figures = static_cast<int>(places) + 4;
    const auto box = [](int i) { return Box{3 + i, 5 + i, 297 - i, 291 - i}; };
    const auto hasRuns = [&box](int i) {
        const gdi::FigurePaths& paths = gdi::figureCache().paths(
            gdi::FigureKey{gdi::FigureKey::Kind::ellipse, box(i), {}, {}, 1}, [i] {
                ADD_FAILURE() << "figure " << i << " is not in the cache";
                return gdi::FigurePaths{};
            });
        return paths.runs && paths.runs->imageSize.isValid();
    };
    HDC hdc = makeCanvas(300, 300);
    const auto draw = [&](int first, int last, int times) {
        for (int round = 0; round < times; ++round) {
            for (int i = first; i <= last; ++i) {
                const Box b = box(i);
                ASSERT_TRUE(Ellipse(hdc, b.left, b.top, b.right, b.bottom));
            }
        }
    };
    draw(0, figures - 1, 3);
    int kept = 0;
    for (int i = 0; i < figures; ++i) {
        kept += hasRuns(i) ? 1 : 0;
    }
    EXPECT_EQ(kept, static_cast<int>(places)) << "every place taken, and no more";
    for (int i = 0; i < static_cast<int>(places); ++i) {
        EXPECT_TRUE(hasRuns(i)) << "figure " << i << ", in use all along, keeps its runs";
    }
    // The last four alone, long enough for the others' places to go stale.
    draw(static_cast<int>(places), figures - 1, static_cast<int>(places));
    for (int i = static_cast<int>(places); i < figures; ++i) {
        EXPECT_TRUE(hasRuns(i)) << "figure " << i << " got a place given up";
    }
    releaseCanvas(hdc);
}

} // namespace
} // namespace pelmar::test
