// Every raster operation against its truth table, on fills of whole
// bitmaps, whole rows and parts of rows; and figures painted on a bitmap,
// finished before anything else touches its pixels.
#include "gdi_fixture.h"
#include "test_rows.h"

#include <QtGlobal>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 255, 0);

// Pattern, source and destination colours whose bits, taken together, meet
// in all eight combinations in every colour channel.
constexpr COLORREF patternColor = RGB(0xF0, 0x0F, 0xF0);
constexpr COLORREF sourceColor = RGB(0xCC, 0x33, 0x3C);
constexpr COLORREF destColors[] = {RGB(0xAA, 0x55, 0x5A), RGB(0x00, 0xFF, 0x12),
                                   RGB(0x81, 0x7E, 0xC3)};

// What the truth table of the operation with this index gives, bit by bit.
COLORREF truthTable(int index, COLORREF p, COLORREF s, COLORREF d) {
    COLORREF result = 0;
    for (int bit = 0; bit < 24; ++bit) {
        const int row = ((p >> bit) & 1) * 4 + ((s >> bit) & 1) * 2 + ((d >> bit) & 1);
        result |= static_cast<COLORREF>((index >> row) & 1) << bit;
    }
    return result;
}

bool usesSource(int index) {
    return ((index >> 2) & 0x33) != (index & 0x33);
}

// Where an operation is applied on a 5 x 3 canvas whose rows hold the three
// destination colours.
struct AreaRow {
    const char* name;
    RECT area;
};

class RasterOpTest : public GdiTest, public ::testing::WithParamInterface<AreaRow> {
protected:
    static constexpr int width = 5;
    static constexpr int height = 3;

    void SetUp() override {
        GdiTest::SetUp();
        hdc = makeCanvas(width, height);
        hbrPattern = CreateSolidBrush(patternColor);
        hdcSrc = CreateCompatibleDC(hdc);
        hbmSrc = CreateCompatibleBitmap(hdc, width, height);
        oldSrc = SelectObject(hdcSrc, hbmSrc);
        fillWith(hdcSrc, sourceColor, 0, 0, width, height);
    }
    void TearDown() override {
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SelectObject(hdcSrc, oldSrc);
        DeleteDC(hdcSrc);
        DeleteObject(hbmSrc);
        DeleteObject(hbrPattern);
        releaseCanvas(hdc);
        GdiTest::TearDown();
    }

    static void fillWith(HDC hdcTo, COLORREF color, int x, int y, int w, int h) {
        HBRUSH hbr = CreateSolidBrush(color);
        HGDIOBJ old = SelectObject(hdcTo, hbr);
        PatBlt(hdcTo, x, y, w, h, PATCOPY);
        SelectObject(hdcTo, old);
        DeleteObject(hbr);
    }

    void paintRows() {
        for (int y = 0; y < height; ++y) {
            fillWith(hdc, destColors[y], 0, y, width, 1);
        }
        SelectObject(hdc, hbrPattern);
    }

    // Every pixel as the truth table says: inside the area combined, outside
    // as it was.
    void expectPixels(int index, bool withSource) {
        const RECT& area = GetParam().area;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside =
                    x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                const COLORREF expected =
                    inside ? truthTable(index, patternColor, withSource ? sourceColor : 0,
                                        destColors[y])
                           : destColors[y];
                ASSERT_EQ(GetPixel(hdc, x, y), expected)
                    << "operation " << index << " at " << x << "," << y;
            }
        }
    }

    HDC hdc = nullptr;
    HDC hdcSrc = nullptr;
    HBITMAP hbmSrc = nullptr;
    HGDIOBJ oldSrc = nullptr;
    HBRUSH hbrPattern = nullptr;
};

TEST_P(RasterOpTest, PatBltFollowsTheTruthTableOfEveryPatternOperation) {
    const RECT& area = GetParam().area;
    for (int index = 0; index < 256; ++index) {
        if (usesSource(index)) {
            continue;
        }
        paintRows();
        ASSERT_TRUE(PatBlt(hdc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                           static_cast<DWORD>(index) << 16));
        expectPixels(index, false);
    }
}

TEST_P(RasterOpTest, BitBltFollowsTheTruthTableOfEveryOperation) {
    const RECT& area = GetParam().area;
    for (int index = 0; index < 256; ++index) {
        paintRows();
        ASSERT_TRUE(BitBlt(hdc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                           hdcSrc, area.left, area.top, static_cast<DWORD>(index) << 16));
        expectPixels(index, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, RasterOpTest,
                         ::testing::Values(AreaRow{"WholeBitmap", RECT{0, 0, 5, 3}},
                                           AreaRow{"WholeRows", RECT{0, 1, 5, 3}},
                                           AreaRow{"PartOfEachRow", RECT{1, 0, 4, 3}},
                                           AreaRow{"OnePixel", RECT{2, 1, 3, 2}}),
                         RowName());

// --- Figures painted on a bitmap --------------------------------------------

// Collects what Qt warns of meanwhile (a painter on a bitmap that goes, a
// second painter on one bitmap).
class QtWarnings {
public:
    QtWarnings() {
        collected().clear();
        previous_ = qInstallMessageHandler(collect);
    }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    static std::string all() { return collected(); }

private:
    static std::string& collected() {
        static std::string text;
        return text;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        collected() += message.toStdString() + "\n";
    }
    QtMessageHandler previous_;
};

class PaintedBitmapTest : public GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        hbrRed = CreateSolidBrush(red);
        hbrGreen = CreateSolidBrush(green);
    }
    void TearDown() override {
        DeleteObject(hbrRed);
        DeleteObject(hbrGreen);
        GdiTest::TearDown();
        EXPECT_EQ(QtWarnings::all(), "");
    }

    QtWarnings warnings;
    HBRUSH hbrRed = nullptr;
    HBRUSH hbrGreen = nullptr;
};

TEST_F(PaintedBitmapTest, AWholeCopyStaysAsItWasWhileTheBitmapIsDrawnOn) {
    makeWindow(8, 8);
    HDC hdcWindow = GetDC(window);
    HDC hdcMem = CreateCompatibleDC(hdcWindow);
    HBITMAP hbm = CreateCompatibleBitmap(hdcWindow, 8, 8);
    HGDIOBJ old = SelectObject(hdcMem, hbm);
    PatBlt(hdcMem, 0, 0, 8, 8, WHITENESS);
    SelectObject(hdcMem, hbrRed);
    Ellipse(hdcMem, 0, 0, 8, 8);
    ASSERT_TRUE(BitBlt(hdcWindow, 0, 0, 8, 8, hdcMem, 0, 0, SRCCOPY));
    const COLORREF centre = GetPixel(hdcWindow, 4, 4);
    ASSERT_EQ(centre, red);

    SelectObject(hdcMem, hbrGreen);
    Ellipse(hdcMem, 0, 0, 8, 8);
    PatBlt(hdcMem, 0, 0, 1, 1, BLACKNESS);
    EXPECT_EQ(GetPixel(hdcMem, 4, 4), green);
    EXPECT_EQ(GetPixel(hdcWindow, 4, 4), red) << "the window keeps what was copied";
    EXPECT_EQ(GetPixel(hdcWindow, 0, 0), white);

    // And the other way round: the window drawn on, the bitmap as it was.
    SelectObject(hdcWindow, hbrGreen);
    ASSERT_TRUE(BitBlt(hdcWindow, 0, 0, 8, 8, hdcMem, 0, 0, SRCCOPY));
    PatBlt(hdcWindow, 0, 0, 8, 8, BLACKNESS);
    EXPECT_EQ(GetPixel(hdcMem, 4, 4), green);

    SelectObject(hdcWindow, GetStockObject(WHITE_BRUSH));
    SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));
    SelectObject(hdcMem, old);
    DeleteDC(hdcMem);
    DeleteObject(hbm);
    ReleaseDC(window, hdcWindow);
}

// How a bitmap drawn on leaves its DC before it is deleted.
struct LeaveRow {
    const char* name;
    bool deleteDc; // otherwise selected out, and the DC drawn on further
};

class BitmapLeavesTest : public PaintedBitmapTest,
                         public ::testing::WithParamInterface<LeaveRow> {};

TEST_P(BitmapLeavesTest, AfterItsFiguresItCanBeDeleted) {
    HDC hdcMem = CreateCompatibleDC(nullptr);
    makeWindow(1, 1);
    HDC hdcWindow = GetDC(window);
    HBITMAP hbm = CreateCompatibleBitmap(hdcWindow, 6, 6);
    HBITMAP hbmNext = CreateCompatibleBitmap(hdcWindow, 6, 6);
    ReleaseDC(window, hdcWindow);
    HGDIOBJ old = SelectObject(hdcMem, hbm);
    PatBlt(hdcMem, 0, 0, 6, 6, WHITENESS);
    SelectObject(hdcMem, hbrRed);
    Ellipse(hdcMem, 0, 0, 6, 6);
    EXPECT_EQ(GetPixel(hdcMem, 3, 3), red);
    Ellipse(hdcMem, 1, 1, 5, 5); // the last thing done to the bitmap

    if (GetParam().deleteDc) {
        SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));
        DeleteDC(hdcMem);
        EXPECT_TRUE(DeleteObject(hbm));
    } else {
        SelectObject(hdcMem, hbmNext);
        EXPECT_TRUE(DeleteObject(hbm));
        PatBlt(hdcMem, 0, 0, 6, 6, WHITENESS);
        SelectObject(hdcMem, hbrGreen);
        Ellipse(hdcMem, 0, 0, 6, 6);
        EXPECT_EQ(GetPixel(hdcMem, 3, 3), green) << "drawn on the bitmap selected now";
        SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));
        SelectObject(hdcMem, old);
        DeleteDC(hdcMem);
    }
    DeleteObject(hbmNext);
}

INSTANTIATE_TEST_SUITE_P(Ways, BitmapLeavesTest,
                         ::testing::Values(LeaveRow{"DcDeleted", true},
                                           LeaveRow{"AnotherBitmapSelected", false}),
                         RowName());

TEST_F(PaintedBitmapTest, TwoDcsOnTheSameBitmapBothDrawOnIt) {
    // Fresh memory DCs share the 1 x 1 default bitmap.
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    SelectObject(second, GetStockObject(WHITE_PEN));
    // One-pixel figures: their outlines, in turn, each over the other's.
    EXPECT_TRUE(Ellipse(first, 0, 0, 1, 1));
    EXPECT_TRUE(Ellipse(second, 0, 0, 1, 1));
    EXPECT_EQ(GetPixel(first, 0, 0), white);
    EXPECT_TRUE(Ellipse(second, 0, 0, 1, 1));
    EXPECT_TRUE(Ellipse(first, 0, 0, 1, 1));
    EXPECT_EQ(GetPixel(second, 0, 0), RGB(0, 0, 0));
    DeleteDC(first);
    DeleteDC(second);
}

} // namespace
} // namespace pelmar::test
