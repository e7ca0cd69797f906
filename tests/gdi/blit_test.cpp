// PatBlt and BitBlt: raster operations, clipping, and the window's update.
#include "gdi_fixture.h"
#include "test_rows.h"

#include <string>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;

// Draws on small bitmaps and compares single pixels read back with GetPixel. Two tables share
// RopCase, one run through PatBlt and one through BitBlt, after known colours have been painted
// with PATCOPY. The tests after them try the limits of a transfer: extents that are empty or reach
// past an edge, a hollow brush, overlap, a monochrome target and a window. For the copies,
// SourceBlitTest prepares a source whose colours tell their position. Objects are selected out of
// a DC before they are deleted, as GDI requires.
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
// Within each table the expected colours all differ, and none equals dest, so an operation that
// did nothing or was mistaken for another fails. The channels differ too, so red and blue cannot
// be swapped unnoticed.
constexpr COLORREF dest = RGB(0x12, 0x34, 0x56);
constexpr COLORREF pattern = RGB(0xF0, 0x0F, 0x33);
constexpr COLORREF source = RGB(0x5A, 0xC3, 0x99);
// A COLORREF from RGB has a zero top byte, but ~ sets it: ~dest is 0xFFA9CBED, and only the masked
// 0x00A9CBED can equal what GetPixel returns.
constexpr COLORREF colorBits = 0xFFFFFF;

// Colours of one pixel: a brush's, a source pixel's, and the pixel before.
struct RopCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    std::string name;
    DWORD rop;
    COLORREF expected;
};

class PatBltRopTest : public GdiTest, public ::testing::WithParamInterface<RopCase> {};

// All nine pixels are painted dest, then the operation is applied to the middle one alone, so its
// neighbours show whether it kept to its rectangle.
TEST_P(PatBltRopTest, CombinesPatternAndDestination) {
    HDC hdc = makeCanvas(3, 3);
    HBRUSH hbrDest = CreateSolidBrush(dest);
    HBRUSH hbrPattern = CreateSolidBrush(pattern);
    SelectObject(hdc, hbrDest);
    PatBlt(hdc, 0, 0, 3, 3, PATCOPY);
    SelectObject(hdc, hbrPattern);

    EXPECT_TRUE(PatBlt(hdc, 1, 1, 1, 1, GetParam().rop));
    EXPECT_EQ(GetPixel(hdc, 1, 1), GetParam().expected);
    EXPECT_EQ(GetPixel(hdc, 0, 1), dest); // outside the rectangle
    EXPECT_EQ(GetPixel(hdc, 2, 1), dest);
    EXPECT_EQ(GetPixel(hdc, 1, 2), dest);

    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hbrDest);
    DeleteObject(hbrPattern);
    releaseCanvas(hdc);
}

// Worked per channel: PATINVERT of F0 0F 33 over 12 34 56 gives E2 3B 65, and DSTINVERT gives ED
// CB A9 whatever the brush.
INSTANTIATE_TEST_SUITE_P(Rops, PatBltRopTest,
                         ::testing::Values(RopCase{"Whiteness", WHITENESS, white},
                                           RopCase{"Blackness", BLACKNESS, black},
                                           RopCase{"PatCopy", PATCOPY, pattern},
                                           RopCase{"DstInvert", DSTINVERT, ~dest& colorBits},
                                           RopCase{"PatInvert", PATINVERT, pattern ^ dest}),
                         [](const ::testing::TestParamInfo<RopCase>& info) {
                             return info.param.name;
                         });

class BitBltRopTest : public GdiTest, public ::testing::WithParamInterface<RopCase> {};

TEST_P(BitBltRopTest, CombinesSourceAndDestination) {
    HDC hdcDest = makeCanvas(1, 1);
    HDC hdcSrc = CreateCompatibleDC(hdcDest);
    // Made compatible with hdcDest, not hdcSrc: a fresh memory DC holds a monochrome bitmap, and
    // one compatible with it could not store the source colour.
    HBITMAP hbmSrc = CreateCompatibleBitmap(hdcDest, 1, 1);
    HGDIOBJ old = SelectObject(hdcSrc, hbmSrc);
    HBRUSH hbrSource = CreateSolidBrush(source);
    HBRUSH hbrDest = CreateSolidBrush(dest);
    SelectObject(hdcSrc, hbrSource);
    PatBlt(hdcSrc, 0, 0, 1, 1, PATCOPY);
    SelectObject(hdcDest, hbrDest);
    PatBlt(hdcDest, 0, 0, 1, 1, PATCOPY);

    EXPECT_TRUE(BitBlt(hdcDest, 0, 0, 1, 1, hdcSrc, 0, 0, GetParam().rop));
    EXPECT_EQ(GetPixel(hdcDest, 0, 0), GetParam().expected);
    // The transfer must leave its source as it was, whatever the operation.
    EXPECT_EQ(GetPixel(hdcSrc, 0, 0), source);

    SelectObject(hdcDest, GetStockObject(WHITE_BRUSH));
    SelectObject(hdcSrc, old);
    DeleteDC(hdcSrc);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (HGDIOBJ object : {HGDIOBJ(hbmSrc), HGDIOBJ(hbrSource), HGDIOBJ(hbrDest)}) {
        DeleteObject(object);
    }
    releaseCanvas(hdcDest);
}

// With source 5A C3 99 and dest 12 34 56, SRCPAINT gives 5A F7 DF, SRCAND 12 00 10 and SRCINVERT
// 48 F7 CF. The last two rows need no source and must come out the same as without one.
INSTANTIATE_TEST_SUITE_P(
    Rops, BitBltRopTest,
    ::testing::Values(RopCase{"SrcCopy", SRCCOPY, source},
                      RopCase{"SrcPaint", SRCPAINT, source | dest},
                      RopCase{"SrcAnd", SRCAND, source& dest},
                      RopCase{"SrcInvert", SRCINVERT, source ^ dest},
                      RopCase{"DstInvertIgnoresSource", DSTINVERT, ~dest& colorBits},
                      RopCase{"WhitenessIgnoresSource", WHITENESS, white}),
    [](const ::testing::TestParamInfo<RopCase>& info) { return info.param.name; });

using BlitTest = GdiTest;

// PatBlt has no source DC, so it must report failure and leave the canvas white rather than draw
// something else.
TEST_F(BlitTest, PatBltRefusesAnOperationThatNeedsASource) {
    HDC hdc = makeCanvas(1, 1);
    EXPECT_FALSE(PatBlt(hdc, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(hdc, 0, 0), white);
    releaseCanvas(hdc);
}

TEST_F(BlitTest, PatBltIsClippedToTheBitmap) {
    HDC hdc = makeCanvas(4, 4);
    // Covers -2 to 1 on both axes, so only the 2 x 2 corner up to (1, 1) lies on the bitmap and
    // turns black.
    EXPECT_TRUE(PatBlt(hdc, -2, -2, 4, 4, BLACKNESS));
    EXPECT_EQ(GetPixel(hdc, 0, 0), black);
    EXPECT_EQ(GetPixel(hdc, 1, 1), black);
    EXPECT_EQ(GetPixel(hdc, 2, 1), white);
    EXPECT_EQ(GetPixel(hdc, 1, 2), white);
    EXPECT_TRUE(PatBlt(hdc, 3, 3, 100, 100, BLACKNESS));
    EXPECT_EQ(GetPixel(hdc, 3, 3), black);
    EXPECT_EQ(GetPixel(hdc, 2, 3), white);
    EXPECT_TRUE(PatBlt(hdc, 10, 10, 2, 2, BLACKNESS)); // wholly outside: nothing, no failure
    releaseCanvas(hdc);
}

TEST_F(BlitTest, EmptyOrNegativeExtentsDrawNothing) {
    HDC hdc = makeCanvas(3, 3);
    EXPECT_TRUE(PatBlt(hdc, 1, 1, 0, 2, BLACKNESS));
    EXPECT_TRUE(PatBlt(hdc, 2, 2, -1, -1, BLACKNESS));
    // DSTINVERT would turn the white canvas black, so a single pixel touched by mistake would show
    // in the loop below.
    EXPECT_TRUE(BitBlt(hdc, 0, 0, 0, 3, hdc, 1, 1, DSTINVERT));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(GetPixel(hdc, x, y), white) << x << "," << y;
        }
    }
    releaseCanvas(hdc);
}

TEST_F(BlitTest, HollowBrushPatternLeavesPixelsAlone) {
    HDC hdc = makeCanvas(1, 1);
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(hdc, 0, 0, 1, 1, PATCOPY));
    EXPECT_EQ(GetPixel(hdc, 0, 0), white);
    EXPECT_TRUE(PatBlt(hdc, 0, 0, 1, 1, BLACKNESS)); // needs no pattern
    EXPECT_EQ(GetPixel(hdc, 0, 0), black);
    releaseCanvas(hdc);
}

// A source bitmap whose every pixel has its own colour, RGB(x, y, 1).
class SourceBlitTest : public GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        // Larger than the 4 x 4 source, so that pixels beyond a copied block can be seen to stay
        // white.
        hdcDest = makeCanvas(6, 6);
        hdcSrc = CreateCompatibleDC(hdcDest);
        hbmSrc = CreateCompatibleBitmap(hdcDest, 4, 4);
        oldSrc = SelectObject(hdcSrc, hbmSrc);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // The blue of 1 keeps pixel (0, 0) apart from black, and no source pixel equals
                // the white of the canvas.
                HBRUSH hbr = CreateSolidBrush(RGB(x, y, 1));
                SelectObject(hdcSrc, hbr);
                PatBlt(hdcSrc, x, y, 1, 1, PATCOPY);
                SelectObject(hdcSrc, GetStockObject(WHITE_BRUSH));
                DeleteObject(hbr);
            }
        }
    }
    void TearDown() override {
        // The bitmap has to leave the DC first, since GDI does not delete a bitmap that is still
        // selected.
        SelectObject(hdcSrc, oldSrc);
        DeleteDC(hdcSrc);
        DeleteObject(hbmSrc);
        releaseCanvas(hdcDest);
        GdiTest::TearDown();
    }

    HDC hdcDest = nullptr;
    HDC hdcSrc = nullptr;
    HBITMAP hbmSrc = nullptr;
    HGDIOBJ oldSrc = nullptr;
};

TEST_F(SourceBlitTest, CopiesTheBlockAtTheGivenPlace) {
    // Target (x, y) takes source (x - 1, y - 1), so (3, 3) shows source (2, 2). The white checks
    // lie just past the block's four sides.
    EXPECT_TRUE(BitBlt(hdcDest, 2, 1, 2, 3, hdcSrc, 1, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(hdcDest, 2, 1), RGB(1, 0, 1));
    EXPECT_EQ(GetPixel(hdcDest, 3, 1), RGB(2, 0, 1));
    EXPECT_EQ(GetPixel(hdcDest, 3, 3), RGB(2, 2, 1));
    EXPECT_EQ(GetPixel(hdcDest, 4, 1), white);
    EXPECT_EQ(GetPixel(hdcDest, 2, 4), white);
    EXPECT_EQ(GetPixel(hdcDest, 1, 1), white);
    EXPECT_EQ(GetPixel(hdcDest, 2, 0), white);
}

TEST_F(SourceBlitTest, IsClippedToTheSource) {
    // Asks for 6 x 6 from (2, 2) of a 4 x 4 source: only 2 x 2 exist.
    EXPECT_TRUE(BitBlt(hdcDest, 0, 0, 6, 6, hdcSrc, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(hdcDest, 0, 0), RGB(2, 2, 1));
    EXPECT_EQ(GetPixel(hdcDest, 1, 1), RGB(3, 3, 1));
    EXPECT_EQ(GetPixel(hdcDest, 2, 0), white);
    EXPECT_EQ(GetPixel(hdcDest, 0, 2), white);
}

TEST_F(SourceBlitTest, IsClippedToTheSourceOnTheLeftAndTop) {
    // Clipping on the left and top must move the target along with the source: source (0, 0) still
    // lands on (2, 2), not on (1, 1).
    EXPECT_TRUE(BitBlt(hdcDest, 1, 1, 3, 3, hdcSrc, -1, -1, SRCCOPY));
    EXPECT_EQ(GetPixel(hdcDest, 1, 1), white); // source pixel (-1, -1) does not exist
    EXPECT_EQ(GetPixel(hdcDest, 2, 2), RGB(0, 0, 1));
    EXPECT_EQ(GetPixel(hdcDest, 3, 3), RGB(1, 1, 1));
}

TEST_F(SourceBlitTest, IsClippedToTheDestination) {
    // Column -1 and rows 6 and 7 fall off the 6 x 6 canvas. The first visible pixel, (0, 4),
    // therefore comes from source (1, 0).
    EXPECT_TRUE(BitBlt(hdcDest, -1, 4, 4, 4, hdcSrc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(hdcDest, 0, 4), RGB(1, 0, 1));
    EXPECT_EQ(GetPixel(hdcDest, 2, 5), RGB(3, 1, 1));
    EXPECT_EQ(GetPixel(hdcDest, 3, 5), white);
    EXPECT_EQ(GetPixel(hdcDest, 0, 3), white);
}

TEST_F(SourceBlitTest, OverlappingCopyWithinOneBitmapReadsTheOldPixels) {
    // Copied in place from the top left, (1, 1) would be overwritten before it was read, and (0,
    // 0)'s colour would spread down the diagonal.
    EXPECT_TRUE(BitBlt(hdcSrc, 1, 1, 3, 3, hdcSrc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(hdcSrc, 1, 1), RGB(0, 0, 1));
    EXPECT_EQ(GetPixel(hdcSrc, 2, 2), RGB(1, 1, 1));
    EXPECT_EQ(GetPixel(hdcSrc, 3, 3), RGB(2, 2, 1));
    EXPECT_EQ(GetPixel(hdcSrc, 0, 0), RGB(0, 0, 1));
}

TEST_F(SourceBlitTest, ColourIntoMonochromeKeepsWhiteAndBlackensTheRest) {
    HDC hdcMono = CreateCompatibleDC(nullptr);
    HBITMAP hbmMono = CreateCompatibleBitmap(hdcMono, 2, 1); // monochrome
    HGDIOBJ old = SelectObject(hdcMono, hbmMono);
    PatBlt(hdcSrc, 1, 0, 1, 1, WHITENESS);
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    SelectObject(hdcSrc, yellow);
    PatBlt(hdcSrc, 0, 0, 1, 1, PATCOPY); // bright, but not the background white
    SelectObject(hdcSrc, GetStockObject(WHITE_BRUSH));

    // Only a pixel equal to the source DC's background colour becomes white. Yellow would pass a
    // test of brightness, but must turn black here.
    EXPECT_TRUE(BitBlt(hdcMono, 0, 0, 2, 1, hdcSrc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(hdcMono, 0, 0), black);
    EXPECT_EQ(GetPixel(hdcMono, 1, 0), white);

    SelectObject(hdcMono, old);
    DeleteDC(hdcMono);
    DeleteObject(hbmMono);
    DeleteObject(yellow);
}

TEST_F(SourceBlitTest, IntoAWindowUpdatesItOncePerTransfer) {
    WindowSurface& surface = makeWindow(4, 4);
    int updates = 0;
    surface.changed = [&updates] { ++updates; };
    HDC hdcWindow = GetDC(window);

    EXPECT_TRUE(BitBlt(hdcWindow, 0, 0, 4, 4, hdcSrc, 0, 0, SRCCOPY));
    EXPECT_EQ(updates, 1);
    // COLORREF and QRgb keep red and blue in opposite places, so the pixel is checked both in the
    // image and through GetPixel.
    EXPECT_EQ(surface.image.pixel(3, 2), qRgb(3, 2, 1));
    EXPECT_EQ(GetPixel(hdcWindow, 3, 2), RGB(3, 2, 1));

    EXPECT_TRUE(BitBlt(hdcWindow, 10, 10, 4, 4, hdcSrc, 0, 0, SRCCOPY)); // all clipped away
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(PatBlt(hdcWindow, 0, 0, 4, 4, WHITENESS));
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(BitBlt(hdcDest, 0, 0, 4, 4, hdcWindow, 0, 0, SRCCOPY)); // reading is no update
    EXPECT_EQ(updates, 2);

    ReleaseDC(window, hdcWindow);
}

} // namespace
} // namespace pelmar::test
