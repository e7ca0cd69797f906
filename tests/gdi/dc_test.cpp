// Device contexts and objects: defaults, SelectObject, deletion rules, bad
// handles and the object counts.
#include "gdi_fixture.h"
#include "test_rows.h"

#include <functional>
#include <string>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);

using DcTest = GdiTest;

// SelectObject returns the object it replaces, so each default is seen by selecting something else
// over it. The new pen and brush have colours of their own and must not be mistaken for the stock
// ones.
TEST_F(DcTest, MemoryDcStartsWithBlackPenWhiteBrushAndOneMonochromePixel) {
    HDC hdcMem = CreateCompatibleDC(nullptr);
    ASSERT_NE(hdcMem, nullptr);

    HPEN hpen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HBRUSH hbr = CreateSolidBrush(RGB(4, 5, 6));
    EXPECT_EQ(SelectObject(hdcMem, hpen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(hdcMem, hbr), GetStockObject(WHITE_BRUSH));
    // The stock objects go back in first, because DeleteObject refuses a pen or brush that a DC
    // still holds and the two deletions below expect success.
    SelectObject(hdcMem, GetStockObject(BLACK_PEN));
    SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));

    // The default bitmap is 1 x 1 and holds only black or white.
    PatBlt(hdcMem, 0, 0, 1, 1, WHITENESS);
    EXPECT_EQ(GetPixel(hdcMem, 0, 0), white);
    // Valid coordinates run from 0 to size - 1, so on a 1 x 1 bitmap x = 1 or y = 1 already lies
    // outside and reads as CLR_INVALID.
    EXPECT_EQ(GetPixel(hdcMem, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(hdcMem, 0, 1), CLR_INVALID);

    EXPECT_TRUE(DeleteObject(hpen));
    EXPECT_TRUE(DeleteObject(hbr));
    EXPECT_TRUE(DeleteDC(hdcMem));
}

// On a canvas 4 wide and 3 high the far corner is (3, 2). PatBlt covers one pixel at (0, 0), so
// that one turns black and the far corner keeps the white the canvas starts with.
TEST_F(DcTest, MemoryDcHasTopLeftOrigin) {
    HDC hdc = makeCanvas(4, 3);
    PatBlt(hdc, 0, 0, 1, 1, BLACKNESS);
    EXPECT_EQ(GetPixel(hdc, 0, 0), black);
    EXPECT_EQ(GetPixel(hdc, 3, 2), white);
    releaseCanvas(hdc);
}

// A DC keeps one current object per kind, and each selection returns the previous one of the same
// kind. Here the brush goes from white to red to green, and the pen selected in between doesn't
// disturb that chain.
TEST_F(DcTest, SelectObjectReturnsWhatWasSelectedOfThatKind) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HPEN pen = CreatePen(PS_SOLID, 1, black);
    HBITMAP hbm = CreateCompatibleBitmap(hdc, 2, 2);

    EXPECT_EQ(SelectObject(hdc, red), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(hdc, pen), GetStockObject(BLACK_PEN)); // brushes and pens apart
    EXPECT_EQ(SelectObject(hdc, green), red);
    HGDIOBJ defaultBitmap = SelectObject(hdc, hbm);
    EXPECT_NE(defaultBitmap, nullptr);
    // Putting the default bitmap back hands out hbm, which shows that hbm really was selected.
    EXPECT_EQ(SelectObject(hdc, defaultBitmap), hbm);
    EXPECT_EQ(SelectObject(hdc, GetStockObject(NULL_PEN)), pen);

    // The DC goes first: it still holds the green brush, which could not be deleted while
    // selected.
    DeleteDC(hdc);
    for (HGDIOBJ object : {HGDIOBJ(red), HGDIOBJ(green), HGDIOBJ(pen), HGDIOBJ(hbm)}) {
        EXPECT_TRUE(DeleteObject(object));
    }
}

TEST_F(DcTest, WindowDcDrawsOnTheClientAreaAndHoldsNoBitmap) {
    makeWindow(5, 4);
    HDC hdc = GetDC(window);
    ASSERT_NE(hdc, nullptr);
    // The client area is 5 x 4, so (4, 3) is its last pixel and x = 5 is the first one outside.
    EXPECT_EQ(GetPixel(hdc, 4, 3), white);
    EXPECT_EQ(GetPixel(hdc, 5, 3), CLR_INVALID);

    HBITMAP hbm = CreateCompatibleBitmap(hdc, 2, 2);
    // Only a memory DC takes a bitmap. The refused selection returns null and leaves the DC
    // working, as the drawing below shows.
    EXPECT_EQ(SelectObject(hdc, hbm), nullptr);
    EXPECT_EQ(SelectObject(hdc, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(PatBlt(hdc, 1, 1, 1, 1, PATCOPY));
    // The pixel is read from the window's surface rather than with GetPixel, which proves that
    // drawing on the DC reaches the window's image. The surface holds Qt colours, hence qRgb and
    // not RGB.
    EXPECT_EQ(findSurface(window)->image.pixel(1, 1), qRgb(0, 0, 0));

    EXPECT_FALSE(DeleteDC(hdc)); // a window DC goes back with ReleaseDC
    // The order matters here. A refused DeleteDC and a release for the wrong window both leave the
    // DC alive, so the release for its own window still returns 1. Only after that is the handle
    // dead, and a second release returns 0.
    EXPECT_EQ(ReleaseDC(fakeWindow(0x9999), hdc), 0);
    EXPECT_EQ(ReleaseDC(window, hdc), 1);
    EXPECT_EQ(ReleaseDC(window, hdc), 0);
    DeleteObject(hbm);
}

TEST_F(DcTest, GetClientRectGivesTheSurfaceSizeAndEmptyWithoutOne) {
    makeWindow(33, 20);
    // The rectangle starts with four non-zero values, so a call that left any of them alone would
    // be noticed.
    RECT rc{1, 2, 3, 4};
    GetClientRect(window, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 33);
    EXPECT_EQ(rc.bottom, 20);

    RECT none{1, 2, 3, 4};
    GetClientRect(fakeWindow(0x9999), &none);
    EXPECT_EQ(none.left, 0);
    EXPECT_EQ(none.top, 0);
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.bottom, 0);
    GetClientRect(window, nullptr); // ignored, no crash
}

TEST_F(DcTest, GetDcFailsForAWindowWithoutClientArea) {
    EXPECT_EQ(GetDC(fakeWindow(0x9999)), nullptr);
}

TEST_F(DcTest, WindowDcOfADestroyedWindowDrawsNothingButCanBeReleased) {
    makeWindow(4, 4);
    // The DC is taken while the window still has its surface. Once that is destroyed, drawing
    // fails and pixels read as CLR_INVALID, but the handle stays live until ReleaseDC gives it
    // back.
    HDC hdc = GetDC(window);
    destroySurface(window);
    EXPECT_FALSE(PatBlt(hdc, 0, 0, 4, 4, BLACKNESS));
    EXPECT_FALSE(Ellipse(hdc, 0, 0, 4, 4));
    EXPECT_EQ(GetPixel(hdc, 0, 0), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(window, hdc), 1);
}

TEST_F(DcTest, BitmapCompatibleWithAWindowDcIsColour) {
    HDC hdc = makeCanvas(2, 1);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdc, red);
    PatBlt(hdc, 0, 0, 1, 1, PATCOPY);
    // A monochrome bitmap would give back black or white here, so reading the exact red shows that
    // the canvas keeps colours.
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(255, 0, 0));
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    releaseCanvas(hdc);
}

// The classic pitfall: a bitmap compatible with a fresh memory DC takes the
// format of its 1 x 1 monochrome bitmap.
TEST_F(DcTest, BitmapCompatibleWithAFreshMemoryDcIsMonochrome) {
    HDC hdcFresh = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(hdcFresh, 3, 1);
    HGDIOBJ old = SelectObject(hdcFresh, hbm);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));

    SelectObject(hdcFresh, red);
    PatBlt(hdcFresh, 0, 0, 1, 1, PATCOPY);
    SelectObject(hdcFresh, yellow);
    PatBlt(hdcFresh, 1, 0, 1, 1, PATCOPY);
    EXPECT_EQ(GetPixel(hdcFresh, 0, 0), black); // dark red maps to black
    EXPECT_EQ(GetPixel(hdcFresh, 1, 0), white); // bright yellow maps to white

    // A second bitmap compatible with this DC is monochrome too.
    HBITMAP hbm2 = CreateCompatibleBitmap(hdcFresh, 1, 1);
    // The first bitmap is still selected in hdcFresh, whose format hbm2 took. The second gets a DC
    // of its own, so both can be selected at once.
    HDC hdc2 = CreateCompatibleDC(nullptr);
    HGDIOBJ old2 = SelectObject(hdc2, hbm2);
    SelectObject(hdc2, yellow);
    PatBlt(hdc2, 0, 0, 1, 1, PATCOPY);
    EXPECT_EQ(GetPixel(hdc2, 0, 0), white);

    SelectObject(hdc2, old2);
    SelectObject(hdc2, GetStockObject(WHITE_BRUSH));
    DeleteDC(hdc2);
    SelectObject(hdcFresh, old);
    DeleteDC(hdcFresh);
    // The yellow brush was selected in both DCs and the red one in hdcFresh, so the objects are
    // deleted only after both DCs have let go of them.
    for (HGDIOBJ object : {HGDIOBJ(hbm), HGDIOBJ(hbm2), HGDIOBJ(red), HGDIOBJ(yellow)}) {
        EXPECT_TRUE(DeleteObject(object));
    }
}

TEST_F(DcTest, ZeroSizedCompatibleBitmapIsOneMonochromePixel) {
    HDC hdc = makeCanvas(1, 1);
    // One zero dimension is enough to get the 1 x 1 bitmap. The height of 5 is dropped, so y = 1
    // is already outside.
    HBITMAP hbm = CreateCompatibleBitmap(hdc, 0, 5);
    ASSERT_NE(hbm, nullptr);
    HDC hdc2 = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(hdc2, hbm);
    EXPECT_NE(GetPixel(hdc2, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(hdc2, 0, 1), CLR_INVALID);
    SelectObject(hdc2, old);
    DeleteDC(hdc2);
    DeleteObject(hbm);
    releaseCanvas(hdc);
}

TEST_F(DcTest, CompatibleBitmapRefusesNegativeAndHugeSizes) {
    HDC hdc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(hdc, -1, 4), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(hdc, 4, -1), nullptr);
    // A negative size is refused even beside a zero, which on its own would give the one-pixel
    // bitmap.
    EXPECT_EQ(CreateCompatibleBitmap(hdc, 0, -1), nullptr);
    // Each side alone is a positive number, but together they ask for 32767 * 32767 =
    // 1,073,676,289 pixels.
    EXPECT_EQ(CreateCompatibleBitmap(hdc, 32767, 32767), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
    DeleteDC(hdc);
}

TEST_F(DcTest, ABitmapIsSelectedIntoOneDcAtATime) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(first, 2, 2);
    HGDIOBJ firstDefault = SelectObject(first, hbm);
    // The refusal leaves the bitmap in the first DC, as the next line confirms by getting hbm
    // back.
    EXPECT_EQ(SelectObject(second, hbm), nullptr);
    EXPECT_EQ(SelectObject(first, hbm), hbm); // again into the same DC is fine
    SelectObject(first, firstDefault);
    HGDIOBJ secondDefault = SelectObject(second, hbm);
    // Both DCs hold this default at the same moment, so the rule of one DC at a time doesn't apply
    // to it.
    EXPECT_EQ(secondDefault, firstDefault); // the shared default bitmap
    SelectObject(second, secondDefault);
    DeleteDC(first);
    DeleteDC(second);
    DeleteObject(hbm);
}

TEST_F(DcTest, DeleteObjectRefusesWhatIsSelectedAndKeepsItUsable) {
    HDC hdc = makeCanvas(2, 2);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(hdc, red);
    EXPECT_FALSE(DeleteObject(red));
    // The refused deletion must leave the brush intact: the DC still paints with it. It can be
    // deleted once another brush has taken its place.
    EXPECT_TRUE(PatBlt(hdc, 0, 0, 1, 1, PATCOPY));
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(255, 0, 0));
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(red));
    releaseCanvas(hdc);
}

TEST_F(DcTest, DeletingADcLetsGoOfItsObjects) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBITMAP hbm = CreateCompatibleBitmap(hdc, 2, 2);
    SelectObject(hdc, red);
    SelectObject(hdc, hbm);
    // The brush and the bitmap are still selected here on purpose. Deleting the DC ends both
    // selections, so neither has to be swapped out before its own deletion.
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(hbm));
}

TEST_F(DcTest, StockObjectsAreSharedAndNeverDeleted) {
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                      WHITE_PEN, BLACK_PEN, NULL_PEN}) {
        HGDIOBJ stock = GetStockObject(index);
        ASSERT_NE(stock, nullptr) << index;
        EXPECT_EQ(GetStockObject(index), stock);
        // Deleting a stock object reports success but does nothing: the same handle comes back
        // afterwards.
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_EQ(GetStockObject(index), stock);
    }
    // The indices just before the first and just after the last stock object give null.
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(NULL_PEN + 1), nullptr);

    HDC hdc = makeCanvas(1, 1);
    SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(PatBlt(hdc, 0, 0, 1, 1, PATCOPY)); // still usable after DeleteObject
    EXPECT_EQ(GetPixel(hdc, 0, 0), black);
    releaseCanvas(hdc);
}

TEST_F(DcTest, StockBrushColours) {
    HDC hdc = makeCanvas(1, 1);
    const std::pair<int, COLORREF> brushes[] = {
        {WHITE_BRUSH, white},
        {LTGRAY_BRUSH, RGB(192, 192, 192)},
        {GRAY_BRUSH, RGB(128, 128, 128)},
        {DKGRAY_BRUSH, RGB(64, 64, 64)},
        {BLACK_BRUSH, black},
    };
    // The greys can only be read back exactly from a colour canvas. Nothing has to be restored at
    // the end, since a stock brush may stay selected.
    for (auto [index, color] : brushes) {
        SelectObject(hdc, GetStockObject(index));
        PatBlt(hdc, 0, 0, 1, 1, PATCOPY);
        EXPECT_EQ(GetPixel(hdc, 0, 0), color) << index;
    }
    releaseCanvas(hdc);
}

TEST_F(DcTest, CreatePenKnowsSolidAndNullStylesOnly) {
    // A width of 0 is accepted for a solid pen.
    HPEN solid = CreatePen(PS_SOLID, 0, black);
    HPEN none = CreatePen(PS_NULL, 1, black);
    EXPECT_NE(solid, nullptr);
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(CreatePen(1, 1, black), nullptr); // a dashed style
    DeleteObject(solid);
    DeleteObject(none);
}

TEST_F(DcTest, CountsFollowWhatIsHandedOutAndGivenBack) {
    // Counts are compared with a snapshot rather than with zero, so objects that were already
    // alive cancel out.
    const GdiCounts start = liveGdiObjects();
    makeWindow(2, 2);
    HDC hdcWindow = GetDC(window);
    HDC hdcMem = CreateCompatibleDC(hdcWindow);
    HBITMAP hbm = CreateCompatibleBitmap(hdcWindow, 2, 2);
    HBRUSH hbr = CreateSolidBrush(black);
    HPEN hpen = CreatePen(PS_SOLID, 1, black);
    GetStockObject(WHITE_BRUSH); // stock objects are not counted

    const GdiCounts made = liveGdiObjects();
    // The window DC and the memory DC count alike, hence 2. The memory DC's default bitmap is not
    // counted, so bitmaps rise by 1 for hbm alone.
    EXPECT_EQ(made.dcs, start.dcs + 2);
    EXPECT_EQ(made.bitmaps, start.bitmaps + 1);
    EXPECT_EQ(made.brushes, start.brushes + 1);
    EXPECT_EQ(made.pens, start.pens + 1);

    ReleaseDC(window, hdcWindow);
    DeleteDC(hdcMem);
    DeleteObject(hbm);
    DeleteObject(hbr);
    DeleteObject(hpen);
    // Each object went back by the call that fits its kind, and making the window left nothing
    // behind in the counts.
    EXPECT_EQ(liveGdiObjects(), start);
}

TEST_F(DcTest, InjectedFailuresMakeTheNextAllocationsFail) {
    makeWindow(2, 2);
    // One counter serves all kinds of allocation: the brush, the pen, the memory DC and the window
    // DC use up the four failures, and the fifth call succeeds. The window is made beforehand so
    // that it can't use up any of them.
    failNextGdiAllocations(4);
    EXPECT_EQ(CreateSolidBrush(black), nullptr);
    EXPECT_EQ(CreatePen(PS_SOLID, 1, black), nullptr);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    EXPECT_EQ(GetDC(window), nullptr);
    HBRUSH hbr = CreateSolidBrush(black);
    EXPECT_NE(hbr, nullptr);
    DeleteObject(hbr);

    // This DC is made before the failure is set up, otherwise it would take the single failure
    // meant for the bitmap.
    HDC hdcScreen = CreateCompatibleDC(nullptr);
    failNextGdiAllocations(1);
    EXPECT_EQ(CreateCompatibleBitmap(hdcScreen, 2, 2), nullptr);
    DeleteDC(hdcScreen);
}

TEST_F(DcTest, InjectedFailuresCanWaitForSomeSuccesses) {
    // The second argument is the number of allocations let through first. With (1, 2) the first
    // and second brushes succeed, the third fails and the fourth succeeds again.
    failNextGdiAllocations(1, 2);
    HBRUSH first = CreateSolidBrush(black);
    HBRUSH second = CreateSolidBrush(black);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(CreateSolidBrush(black), nullptr);
    HBRUSH fourth = CreateSolidBrush(black);
    EXPECT_NE(fourth, nullptr);
    for (HBRUSH hbr : {first, second, fourth}) {
        DeleteObject(hbr);
    }
}

TEST_F(DcTest, CancellingInjectedFailures) {
    failNextGdiAllocations(3);
    // A new call replaces what was pending instead of adding to it, so 0 clears the three
    // failures.
    failNextGdiAllocations(0);
    HBRUSH hbr = CreateSolidBrush(black);
    EXPECT_NE(hbr, nullptr);
    DeleteObject(hbr);
}

// Bad handles: stale, made up, or of another kind, are rejected.
struct BadHandleCase {
    // This becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    std::string name;
    // Returns true if the call under test refused the handle. It runs inside the test body, not
    // when the list of cases is built, so handles are made only while the fixture is set up.
    std::function<bool()> rejected;
};

class BadHandleTest : public GdiTest, public ::testing::WithParamInterface<BadHandleCase> {};

// Gives back a handle that was valid once but whose DC is already deleted. The caller must not
// release it.
HDC staleDc() {
    HDC hdc = CreateCompatibleDC(nullptr);
    DeleteDC(hdc);
    return hdc;
}

HBRUSH staleBrush() {
    HBRUSH hbr = CreateSolidBrush(RGB(1, 2, 3));
    DeleteObject(hbr);
    return hbr;
}

// A number used as a handle without any Create call having returned it, unlike a stale handle.
HDC madeUpDc() {
    return reinterpret_cast<HDC>(std::uintptr_t{0x7777});
}

// Runs check with a live memory DC and releases it after.
bool withDc(const std::function<bool(HDC)>& check) {
    HDC hdc = CreateCompatibleDC(nullptr);
    // The result is kept in a variable so that the DC can be deleted before returning. The check
    // must not delete the DC itself.
    const bool result = check(hdc);
    DeleteDC(hdc);
    return result;
}

TEST_P(BadHandleTest, IsRejected) {
    EXPECT_TRUE(GetParam().rejected());
}

INSTANTIATE_TEST_SUITE_P(
    Handles, BadHandleTest,
    ::testing::Values(
        BadHandleCase{"DeleteDcTwice", [] { return !DeleteDC(staleDc()); }},
        BadHandleCase{"PatBltOnStaleDc", [] { return !PatBlt(staleDc(), 0, 0, 1, 1, BLACKNESS); }},
        BadHandleCase{"EllipseOnMadeUpDc", [] { return !Ellipse(madeUpDc(), 0, 0, 4, 4); }},
        BadHandleCase{"PieOnNullDc", [] { return !Pie(nullptr, 0, 0, 4, 4, 0, 0, 1, 1); }},
        BadHandleCase{"GetPixelOnStaleDc", [] { return GetPixel(staleDc(), 0, 0) == CLR_INVALID; }},
        BadHandleCase{"CompatibleDcOfStaleDc",
                      [] { return CreateCompatibleDC(staleDc()) == nullptr; }},
        BadHandleCase{"SelectStaleBrush",
                      [] {
                          // The DC is live, so the stale brush is the only thing that can make
                          // SelectObject return null.
                          return withDc(
                              [](HDC hdc) { return SelectObject(hdc, staleBrush()) == nullptr; });
                      }},
        BadHandleCase{"SelectIntoStaleDc",
                      [] { return SelectObject(staleDc(), GetStockObject(BLACK_PEN)) == nullptr; }},
        BadHandleCase{
            "SelectADcAsObject",
            [] { return withDc([](HDC hdc) { return SelectObject(hdc, hdc) == nullptr; }); }},
        BadHandleCase{"DeleteObjectOnADc",
                      [] { return withDc([](HDC hdc) { return !DeleteObject(hdc); }); }},
        BadHandleCase{"DeleteStaleBrush", [] { return !DeleteObject(staleBrush()); }},
        BadHandleCase{"DeleteNull", [] { return !DeleteObject(nullptr); }},
        BadHandleCase{"BitBltFromStaleDc",
                      [] {
                          // The destination is live and only the source is stale. The next case
                          // turns this round, with a good source and a bad destination, so that
                          // each side's check is tested alone.
                          return withDc([](HDC hdc) {
                              return !BitBlt(hdc, 0, 0, 1, 1, staleDc(), 0, 0, SRCCOPY);
                          });
                      }},
        BadHandleCase{"BitBltToMadeUpDc",
                      [] {
                          return withDc([](HDC hdc) {
                              return !BitBlt(madeUpDc(), 0, 0, 1, 1, hdc, 0, 0, SRCCOPY);
                          });
                      }},
        BadHandleCase{"ReleaseMemoryDc",
                      [] { return withDc([](HDC hdc) { return ReleaseDC(nullptr, hdc) == 0; }); }},
        BadHandleCase{"ReleaseMadeUpDc", [] { return ReleaseDC(nullptr, madeUpDc()) == 0; }}),
    [](const ::testing::TestParamInfo<BadHandleCase>& info) { return info.param.name; });

} // namespace
} // namespace pelmar::test
