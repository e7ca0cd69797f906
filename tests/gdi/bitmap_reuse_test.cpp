// A new bitmap may take the pixels of the last colour bitmap let go. What a
// caller sees of it is only what GDI promises: a new bitmap has the size it
// was made with, a monochrome one starts black (a colour one's content is
// undefined), and nothing drawn on it reaches the window or any other
// pixels, however the bitmap before it was used.
#include "gdi_fixture.h"
#include "test_rows.h"

#include <QImage>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

class BitmapReuseTest : public GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        surface_ = &makeWindow(32, 32);
        hdcWindow_ = GetDC(window);
        hdcMem_ = CreateCompatibleDC(hdcWindow_);
    }
    void TearDown() override {
        DeleteDC(hdcMem_);
        ReleaseDC(window, hdcWindow_);
        GdiTest::TearDown();
    }

    // A bitmap of the size, colour or (compatible with a fresh memory DC)
    // monochrome.
    HBITMAP newBitmap(QSize size, bool monochrome) const {
        return CreateCompatibleBitmap(monochrome ? hdcMem_ : hdcWindow_, size.width(),
                                      size.height());
    }

    // Pixels of the size allocated meanwhile, as anything else might: they
    // take the memory of any pixels of that size that were freed.
    void allocateElsewhere(QSize size) {
        elsewhere_.emplace_back(size, QImage::Format_RGB32);
        elsewhere_.back().fill(Qt::gray);
    }
    // Whether the pixels allocated elsewhere are all still grey.
    bool elsewhereUntouched() const {
        for (const QImage& image : elsewhere_) {
            QImage grey(image.size(), QImage::Format_RGB32);
            grey.fill(Qt::gray);
            if (image != grey) {
                return false;
            }
        }
        return true;
    }

    // The chart as the program draws it at a sample: a new bitmap, painted
    // with an ellipse of the colour and copied into the window, then
    // deleted. Before the copy, the window still shows what it showed.
    void drawChart(COLORREF colour) {
        const QImage shown = surface_->image.copy();
        HBITMAP chart = newBitmap(QSize(32, 32), false);
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ old = SelectObject(hdcMem_, chart);
        PatBlt(hdcMem_, 0, 0, 32, 32, WHITENESS);
        SelectObject(hdcMem_, brush);
        Ellipse(hdcMem_, 0, 0, 32, 32);
        EXPECT_TRUE(surface_->image == shown) << "the window shows a chart half drawn";
        BitBlt(hdcWindow_, 0, 0, 32, 32, hdcMem_, 0, 0, SRCCOPY);
        SelectObject(hdcMem_, GetStockObject(WHITE_BRUSH));
        SelectObject(hdcMem_, old);
        DeleteObject(chart);
        DeleteObject(brush);
    }

    WindowSurface* surface_ = nullptr;
    HDC hdcWindow_ = nullptr;
    HDC hdcMem_ = nullptr;
    std::vector<QImage> elsewhere_;
};

struct ReuseRow {
    std::string name;
    QSize deletedSize;
    bool deletedMonochrome;
    QSize newSize;
    bool newMonochrome;
};

class DeletedBitmapTest : public BitmapReuseTest, public ::testing::WithParamInterface<ReuseRow> {};

TEST_P(DeletedBitmapTest, TheNextBitmapHasItsOwnSizeStartsAsDocumentedAndIsItsOwn) {
    const ReuseRow& row = GetParam();
    HBITMAP deleted = newBitmap(row.deletedSize, row.deletedMonochrome);
    HGDIOBJ old = SelectObject(hdcMem_, deleted);
    PatBlt(hdcMem_, 0, 0, row.deletedSize.width(), row.deletedSize.height(), WHITENESS);
    SelectObject(hdcMem_, old);
    ASSERT_TRUE(DeleteObject(deleted));
    allocateElsewhere(row.deletedSize);
    const QImage shown = surface_->image.copy();

    HBITMAP next = newBitmap(row.newSize, row.newMonochrome);
    ASSERT_NE(next, nullptr);
    old = SelectObject(hdcMem_, next);
    const int width = row.newSize.width();
    const int height = row.newSize.height();
    EXPECT_NE(GetPixel(hdcMem_, width - 1, height - 1), CLR_INVALID);
    EXPECT_EQ(GetPixel(hdcMem_, width, height - 1), CLR_INVALID) << "wider than made";
    EXPECT_EQ(GetPixel(hdcMem_, width - 1, height), CLR_INVALID) << "higher than made";
    if (row.newMonochrome) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(GetPixel(hdcMem_, x, y), RGB(0, 0, 0)) << x << "," << y;
            }
        }
    }
    // Drawn on, it changes nothing but itself.
    PatBlt(hdcMem_, 0, 0, width, height, BLACKNESS);
    Ellipse(hdcMem_, 0, 0, width, height);
    EXPECT_TRUE(elsewhereUntouched());
    EXPECT_TRUE(surface_->image == shown) << "the window's pixels changed";
    SelectObject(hdcMem_, old);
    DeleteObject(next);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, DeletedBitmapTest,
    ::testing::Values(ReuseRow{"TheSameSize", {32, 32}, false, {32, 32}, false},
                      ReuseRow{"AWindowsSize", {640, 480}, false, {640, 480}, false},
                      ReuseRow{"AnotherSize", {32, 32}, false, {32, 16}, false},
                      ReuseRow{"MonochromeOfTheSizeStartsBlack", {32, 32}, false, {32, 32}, true},
                      ReuseRow{"NotAMonochromeOnes", {32, 32}, true, {32, 32}, false}),
    RowName{});

TEST_F(BitmapReuseTest, TheWindowKeepsItsPixelsWhenTheNextBitmapIsDrawn) {
    HBITMAP chart = newBitmap(QSize(32, 32), false);
    HGDIOBJ old = SelectObject(hdcMem_, chart);
    PatBlt(hdcMem_, 0, 0, 32, 32, BLACKNESS);
    ASSERT_TRUE(BitBlt(hdcWindow_, 0, 0, 32, 32, hdcMem_, 0, 0, SRCCOPY));
    SelectObject(hdcMem_, old);
    DeleteObject(chart);
    const QImage shown = surface_->image.copy();

    HBITMAP next = newBitmap(QSize(32, 32), false);
    old = SelectObject(hdcMem_, next);
    PatBlt(hdcMem_, 0, 0, 32, 32, WHITENESS);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdcMem_, red);
    Ellipse(hdcMem_, 2, 2, 30, 30);
    EXPECT_EQ(GetPixel(hdcMem_, 16, 16), RGB(255, 0, 0));
    EXPECT_TRUE(surface_->image == shown) << "the window's pixels changed";

    SelectObject(hdcMem_, GetStockObject(WHITE_BRUSH));
    SelectObject(hdcMem_, old);
    DeleteObject(next);
    DeleteObject(red);
}

TEST_F(BitmapReuseTest, AFigureDrawnOnABitmapTheWindowSharesLeavesTheWindowAlone) {
    HBITMAP chart = newBitmap(QSize(32, 32), false);
    HGDIOBJ old = SelectObject(hdcMem_, chart);
    PatBlt(hdcMem_, 0, 0, 32, 32, WHITENESS);
    ASSERT_TRUE(BitBlt(hdcWindow_, 0, 0, 32, 32, hdcMem_, 0, 0, SRCCOPY));
    const QImage shown = surface_->image.copy();

    Ellipse(hdcMem_, 4, 4, 28, 28);                    // small: painted from its runs
    Pie(hdcMem_, -4, -4, 36, 36, 0, 0, 32, 0);         // off the top left: painted with Qt
    EXPECT_EQ(GetPixel(hdcMem_, 16, 4), RGB(0, 0, 0)); // the ellipse's top, outside the pie
    EXPECT_TRUE(surface_->image == shown) << "the window's pixels changed";

    SelectObject(hdcMem_, old);
    DeleteObject(chart);
}

TEST_F(BitmapReuseTest, AtEverySampleTheWindowShowsTheWholeChartJustDrawnAndNothingElseChanges) {
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)};
    for (const COLORREF colour : colours) {
        drawChart(colour);
        EXPECT_EQ(GetPixel(hdcWindow_, 16, 16), colour);
        EXPECT_EQ(GetPixel(hdcWindow_, 0, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(hdcWindow_, 16, 0), RGB(0, 0, 0)); // the outline
        EXPECT_TRUE(elsewhereUntouched());
        allocateElsewhere(QSize(32, 32));
    }
}

} // namespace
} // namespace pelmar::test
