// A window shown from pixels it shares with the display has two sets of
// them: the one shown and the one the next chart is drawn in. The chart
// copied in whole swaps them, so no picture is copied and none is drawn in
// the pixels being shown. And a figure filled with the colour a whole-bitmap
// fill left everywhere paints only its outline, with the very same pixels.
#include "gdi_fixture.h"
#include "test_rows.h"

#include <QImage>
#include <functional>
#include <set>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

class TwoSetsTest : public GdiTest {
protected:
    // A window whose pixels come from allocate, counted, or none when
    // failFrom allocations have been made.
    WindowSurface& makeSharedWindow(QSize size, int failFrom = 1000) {
        WindowSurface& record = surfaceRecord(window);
        record.allocate = [this, failFrom](QSize wanted) {
            if (allocations_ >= failFrom) {
                return QImage();
            }
            ++allocations_;
            return QImage(wanted, QImage::Format_RGB32);
        };
        return createSurface(window, size);
    }

    // One sample as the program draws it: a new bitmap compatible with the
    // window, white, an ellipse of the colour, copied into the window whole
    // and deleted. What the window shows just before the copy is in
    // shownBeforeCopy.
    void drawChart(QSize size, COLORREF color) {
        HDC hdcWindow = GetDC(window);
        HDC hdcMem = CreateCompatibleDC(hdcWindow);
        HBITMAP hbm = CreateCompatibleBitmap(hdcWindow, size.width(), size.height());
        HGDIOBJ oldBitmap = SelectObject(hdcMem, hbm);
        HBRUSH brush = CreateSolidBrush(color);
        HGDIOBJ oldBrush = SelectObject(hdcMem, brush);
        PatBlt(hdcMem, 0, 0, size.width(), size.height(), WHITENESS);
        Ellipse(hdcMem, 0, 0, size.width(), size.height());
        shownBeforeCopy = GetPixel(hdcWindow, size.width() / 2, size.height() / 2);
        BitBlt(hdcWindow, 0, 0, size.width(), size.height(), hdcMem, 0, 0, SRCCOPY);
        SelectObject(hdcMem, oldBrush);
        DeleteObject(brush);
        SelectObject(hdcMem, oldBitmap);
        DeleteDC(hdcMem);
        DeleteObject(hbm);
        ReleaseDC(window, hdcWindow);
    }

    const uchar* shownPixels() const { return findSurface(window)->image.constBits(); }
    COLORREF shownCentre() const {
        const QImage& image = findSurface(window)->image;
        const QRgb rgb = image.pixel(image.width() / 2, image.height() / 2);
        return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }

    int allocations_ = 0;
    COLORREF shownBeforeCopy = CLR_INVALID;
};

TEST_F(TwoSetsTest, ChartsTakeTurnsInTheTwoSetsWithoutCopies) {
    const QSize size(300, 200);
    makeSharedWindow(size);
    ASSERT_TRUE(findSurface(window)->twoSets);
    std::set<const uchar*> seen{shownPixels(), findSurface(window)->back.constBits()};
    const COLORREF colors[] = {RGB(0, 255, 0), RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 0, 255)};
    COLORREF shown = RGB(255, 255, 255);
    for (const COLORREF color : colors) {
        const uchar* before = shownPixels();
        drawChart(size, color);
        EXPECT_EQ(shownBeforeCopy, shown) << "the chart was drawn in the pixels shown";
        EXPECT_NE(shownPixels(), before) << "the sets did not swap";
        EXPECT_TRUE(seen.contains(shownPixels())) << "shown from a third set of pixels";
        EXPECT_EQ(shownCentre(), color);
        shown = color;
    }
    EXPECT_EQ(allocations_, 2) << "pixels were made again";
}

TEST_F(TwoSetsTest, DrawingOnTheWindowChangesTheShownSetInPlace) {
    const QSize size(300, 200);
    makeSharedWindow(size);
    drawChart(size, RGB(0, 255, 0));
    const uchar* shown = shownPixels();
    HDC hdc = GetDC(window);
    PatBlt(hdc, 10, 10, 50, 50, BLACKNESS);
    EXPECT_EQ(GetPixel(hdc, 20, 20), RGB(0, 0, 0));
    ReleaseDC(window, hdc);
    EXPECT_EQ(shownPixels(), shown);
}

TEST_F(TwoSetsTest, ABitmapOfAnotherSizeLeavesTheSecondSetForTheNextChart) {
    const QSize size(300, 200);
    makeSharedWindow(size);
    const uchar* back = findSurface(window)->back.constBits();
    drawChart(QSize(100, 100), RGB(255, 0, 0)); // a part of the window only
    EXPECT_EQ(findSurface(window)->back.constBits(), back);
    drawChart(size, RGB(0, 0, 255));
    EXPECT_EQ(shownPixels(), back);
    EXPECT_EQ(shownCentre(), RGB(0, 0, 255));
}

TEST_F(TwoSetsTest, WithoutASecondSetTheWindowHasOrdinaryPixels) {
    WindowSurface& surface = makeSharedWindow(QSize(300, 200), 1);
    EXPECT_FALSE(surface.twoSets);
    EXPECT_TRUE(surface.back.isNull());
    EXPECT_EQ(surface.image.size(), QSize(300, 200));
    EXPECT_EQ(surface.image.pixel(0, 0), qRgb(255, 255, 255));
    drawChart(QSize(300, 200), RGB(0, 255, 0));
    EXPECT_EQ(shownCentre(), RGB(0, 255, 0));
    EXPECT_TRUE(findSurface(window)->back.isNull());
}

// What changes a bitmap's pixels after a whole fill, before a figure filled
// with the fill's colour is drawn over all of them: the figure must then be
// filled as always.
struct AfterTheFill {
    const char* name;
    DWORD fill;                           // the whole-bitmap fill
    std::function<void(HDC, HDC)> meddle; // on the bitmap's DC, with another's
    COLORREF figureFill;                  // the figure's brush
};

class KnownColourTest : public GdiTest, public ::testing::WithParamInterface<AfterTheFill> {};

TEST_P(KnownColourTest, FigureIsFilledWhereThePixelsMayDiffer) {
    const AfterTheFill& row = GetParam();
    HDC hdcMem = makeCanvas(64, 64);
    HDC other = makeCanvas(64, 64);
    PatBlt(other, 0, 0, 64, 64, BLACKNESS);
    PatBlt(hdcMem, 0, 0, 64, 64, row.fill);
    row.meddle(hdcMem, other);
    HBRUSH brush = CreateSolidBrush(row.figureFill);
    HGDIOBJ oldBrush = SelectObject(hdcMem, brush);
    Ellipse(hdcMem, -40, -40, 104, 104); // its inside covers the whole bitmap
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{5, 5}, std::pair{60, 60}}) {
        EXPECT_EQ(GetPixel(hdcMem, x, y), row.figureFill) << x << "," << y;
    }
    SelectObject(hdcMem, oldBrush);
    DeleteObject(brush);
    releaseCanvas(other);
    releaseCanvas(hdcMem);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KnownColourTest,
    ::testing::Values(
        AfterTheFill{"NothingAfterAWhiteFill", WHITENESS, [](HDC, HDC) {}, RGB(255, 255, 255)},
        AfterTheFill{"NothingAfterABlackFill", BLACKNESS, [](HDC, HDC) {}, RGB(0, 0, 0)},
        AfterTheFill{"BlackFillThenAWhiteFigure", BLACKNESS, [](HDC, HDC) {}, RGB(255, 255, 255)},
        AfterTheFill{"PartOfItFilledAgain", WHITENESS,
                     [](HDC hdc, HDC) { PatBlt(hdc, 0, 0, 40, 40, BLACKNESS); },
                     RGB(255, 255, 255)},
        AfterTheFill{"PartOfItInverted", WHITENESS,
                     [](HDC hdc, HDC) { PatBlt(hdc, 20, 20, 30, 30, DSTINVERT); },
                     RGB(255, 255, 255)},
        AfterTheFill{"WholeOfItInverted", WHITENESS,
                     [](HDC hdc, HDC) { PatBlt(hdc, 0, 0, 64, 64, DSTINVERT); },
                     RGB(255, 255, 255)},
        AfterTheFill{"AFigureDrawnOnIt", WHITENESS,
                     [](HDC hdc, HDC) {
                         SelectObject(hdc, GetStockObject(BLACK_BRUSH));
                         Pie(hdc, 0, 0, 64, 64, 64, 32, 32, 0);
                         SelectObject(hdc, GetStockObject(WHITE_BRUSH));
                     },
                     RGB(255, 255, 255)},
        AfterTheFill{"PartCopiedFromAnother", WHITENESS,
                     [](HDC hdc, HDC other) { BitBlt(hdc, 8, 8, 20, 20, other, 0, 0, SRCCOPY); },
                     RGB(255, 255, 255)},
        AfterTheFill{"WholeCopiedFromAnother", WHITENESS,
                     [](HDC hdc, HDC other) { BitBlt(hdc, 0, 0, 64, 64, other, 0, 0, SRCCOPY); },
                     RGB(255, 255, 255)}),
    RowName());

} // namespace
} // namespace pelmar::test
