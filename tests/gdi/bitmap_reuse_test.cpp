// A new bitmap takes the pixels of the last colour bitmap let go, if it has
// their size and nothing else still refers to them: neither a deleted bitmap
// whose pixels a window shows nor anything drawn on it reaches the window.
#include "gdi_fixture.h"
#include "object_table.h"
#include "test_rows.h"

#include <QImage>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

const QImage& imageOf(HBITMAP bitmap) {
    return gdi::ObjectTable::instance().find<gdi::Bitmap>(gdi::toId(bitmap))->image;
}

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

    // The chart as the program draws it at a sample: a new bitmap, painted
    // and copied into the window, then deleted. The pixels it was drawn on.
    const uchar* drawChart() {
        HBITMAP chart = newBitmap(QSize(32, 32), false);
        const uchar* bits = imageOf(chart).constBits();
        HGDIOBJ old = SelectObject(hdcMem_, chart);
        PatBlt(hdcMem_, 0, 0, 32, 32, WHITENESS);
        Ellipse(hdcMem_, 0, 0, 32, 32);
        BitBlt(hdcWindow_, 0, 0, 32, 32, hdcMem_, 0, 0, SRCCOPY);
        SelectObject(hdcMem_, old);
        DeleteObject(chart);
        return bits;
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
    bool reused;
};

class DeletedBitmapTest : public BitmapReuseTest, public ::testing::WithParamInterface<ReuseRow> {};

TEST_P(DeletedBitmapTest, GivesItsPixelsToTheNextBitmapOfItsSize) {
    const ReuseRow& row = GetParam();
    HBITMAP deleted = newBitmap(row.deletedSize, row.deletedMonochrome);
    HGDIOBJ old = SelectObject(hdcMem_, deleted);
    PatBlt(hdcMem_, 0, 0, row.deletedSize.width(), row.deletedSize.height(), WHITENESS);
    SelectObject(hdcMem_, old);
    const uchar* bits = imageOf(deleted).constBits();
    ASSERT_TRUE(DeleteObject(deleted));
    allocateElsewhere(row.deletedSize);

    HBITMAP next = newBitmap(row.newSize, row.newMonochrome);
    EXPECT_EQ(imageOf(next).constBits() == bits, row.reused);
    if (row.newMonochrome) {
        old = SelectObject(hdcMem_, next);
        for (int y = 0; y < row.newSize.height(); ++y) {
            for (int x = 0; x < row.newSize.width(); ++x) {
                ASSERT_EQ(GetPixel(hdcMem_, x, y), RGB(0, 0, 0)) << x << "," << y;
            }
        }
        SelectObject(hdcMem_, old);
    }
    DeleteObject(next);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, DeletedBitmapTest,
    ::testing::Values(ReuseRow{"TheSameSize", {32, 32}, false, {32, 32}, false, true},
                      ReuseRow{"AWindowsSize", {640, 480}, false, {640, 480}, false, true},
                      ReuseRow{"AnotherSize", {32, 32}, false, {32, 16}, false, false},
                      ReuseRow{
                          "MonochromeOfTheSizeStartsBlack", {32, 32}, false, {32, 32}, true, true},
                      ReuseRow{"NotAMonochromeOnes", {32, 32}, true, {32, 32}, false, false}),
    RowName{});

TEST_F(BitmapReuseTest, ABitmapTheWindowSharesIsNotReusedAndTheWindowKeepsItsPixels) {
    HBITMAP chart = newBitmap(QSize(32, 32), false);
    HGDIOBJ old = SelectObject(hdcMem_, chart);
    PatBlt(hdcMem_, 0, 0, 32, 32, BLACKNESS);
    ASSERT_TRUE(BitBlt(hdcWindow_, 0, 0, 32, 32, hdcMem_, 0, 0, SRCCOPY));
    ASSERT_EQ(surface_->image.constBits(), imageOf(chart).constBits()) << "the window shares";
    SelectObject(hdcMem_, old);
    DeleteObject(chart);
    const QImage shown = surface_->image.copy();

    HBITMAP next = newBitmap(QSize(32, 32), false);
    EXPECT_NE(imageOf(next).constBits(), surface_->image.constBits());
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

TEST_F(BitmapReuseTest, TheChartAtEverySampleIsDrawnOnPixelsTheWindowLetGo) {
    const uchar* windowBefore = surface_->image.constBits();
    const uchar* first = drawChart();
    allocateElsewhere(QSize(32, 32));
    const uchar* second = drawChart();
    allocateElsewhere(QSize(32, 32));
    const uchar* third = drawChart();
    EXPECT_EQ(second, windowBefore);
    EXPECT_EQ(third, first);
    EXPECT_EQ(surface_->image.constBits(), third);
}

} // namespace
} // namespace pelmar::test
