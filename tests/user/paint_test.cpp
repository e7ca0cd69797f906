// Painting: the default erase with the class brush, BeginPaint and
// EndPaint, UpdateWindow, and the minimized window's icon.
#include "user_fixture.h"

#include "test_rows.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QColor>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

using PaintTest = UserTest;

// Paints the box of the client area (all of it when the box is empty).
void fill(HWND hWnd, COLORREF color, RECT box = {}) {
    // GetDC, unlike BeginPaint, leaves the update region alone, so a test can draw without using
    // up a pending paint.
    HDC hdc = GetDC(hWnd);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ old = SelectObject(hdc, brush);
    // The default box is all zeros and so counts as empty. A box of 10,20,30,40 is kept and gives
    // PatBlt a width and height of 20.
    if (box.right <= box.left || box.bottom <= box.top) {
        GetClientRect(hWnd, &box);
    }
    PatBlt(hdc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
    // The old brush goes back first, because GDI objects must not be deleted while selected into a
    // device context.
    SelectObject(hdc, old);
    DeleteObject(brush);
    ReleaseDC(hWnd, hdc);
}

COLORREF pixel(HWND hWnd, INT x, INT y) {
    HDC hdc = GetDC(hWnd);
    const COLORREF color = GetPixel(hdc, x, y);
    ReleaseDC(hWnd, hdc);
    return color;
}

// Dispatches whatever comes before the paint too, and returns once WM_PAINT itself has been
// handled. Call it only with a paint pending, since GetMessage otherwise waits.
void dispatchUntilPaint() {
    MSG msg{};
    do {
        GetMessage(&msg, nullptr, 0, 0);
        DispatchMessage(&msg);
    } while (msg.message != WM_PAINT);
}

TEST_F(PaintTest, DefaultPaintErasesWithTheClassBrush) {
    HWND hWnd = makeWindow();
    // Black first, so that white pixels afterwards can come only from the erase and not from the
    // first paint in makeWindow.
    fill(hWnd, RGB(0, 0, 0));
    ASSERT_EQ(pixel(hWnd, 10, 10), RGB(0, 0, 0));

    InvalidateRect(hWnd, nullptr, TRUE);
    dispatchUntilPaint();

    EXPECT_EQ(pixel(hWnd, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(hWnd, 399, 299), RGB(255, 255, 255));
}

// Needs a class of its own because the fixture's class has the white brush. It keeps
// recordingProc, which leaves the erase to DefWindowProc.
TEST_F(PaintTest, ClassBrushOtherThanWhite) {
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "blackWClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND hWnd = CreateWindow("blackWClass", "x", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                             CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hWnd, SW_SHOWNORMAL);
    UpdateWindow(hWnd);
    EXPECT_EQ(pixel(hWnd, 5, 5), RGB(0, 0, 0));
}

TEST_F(PaintTest, InvalidationWithoutEraseKeepsThePixels) {
    HWND hWnd = makeWindow();
    fill(hWnd, RGB(0, 0, 255));
    InvalidateRect(hWnd, nullptr, FALSE);
    // Forgets the messages of the window's first paint, which would otherwise be counted with
    // those of this one.
    received.clear();
    dispatchUntilPaint();
    EXPECT_TRUE(receivedOf(WM_ERASEBKGND).empty());
    EXPECT_EQ(pixel(hWnd, 10, 10), RGB(0, 0, 255));
}

TEST_F(PaintTest, BeginPaintValidatesAndReportsTheRegion) {
    HWND hWnd = makeWindow();
    // Four different edges, so a swapped coordinate or a width in place of an edge would show.
    RECT part{10, 20, 30, 40};
    InvalidateRect(hWnd, &part, TRUE);

    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hWnd, &ps);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(ps.hdc, hdc);
    EXPECT_EQ(ps.rcPaint.left, 10);
    EXPECT_EQ(ps.rcPaint.top, 20);
    EXPECT_EQ(ps.rcPaint.right, 30);
    EXPECT_EQ(ps.rcPaint.bottom, 40);
    // BeginPaint sends WM_ERASEBKGND, and a nonzero answer to it clears fErase. A procedure that
    // answered 0 would find TRUE here and have to erase for itself.
    EXPECT_EQ(ps.fErase, FALSE) << "the default procedure erased it";
    EndPaint(hWnd, &ps);

    received.clear();
    // UpdateWindow sends WM_PAINT only for an update region that is not empty, so silence here
    // proves that BeginPaint emptied it.
    UpdateWindow(hWnd);
    EXPECT_TRUE(receivedOf(WM_PAINT).empty()) << "nothing left to paint";
}

// The count goes 0, 1, 1: nothing while hidden, one paint after showing, and no second one because
// the first left nothing invalid.
TEST_F(PaintTest, UpdateWindowSendsPaintOnlyWhenInvalid) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW, false);
    received.clear();
    UpdateWindow(hWnd);
    EXPECT_TRUE(receivedOf(WM_PAINT).empty()) << "a hidden window is not painted";

    ShowWindow(hWnd, SW_SHOWNORMAL);
    UpdateWindow(hWnd);
    EXPECT_EQ(receivedOf(WM_PAINT).size(), 1u);
    UpdateWindow(hWnd);
    EXPECT_EQ(receivedOf(WM_PAINT).size(), 1u);
}

TEST_F(PaintTest, MinimizedWindowsPixelsBecomeItsIcon) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    const int afterFirstPaint = pelmar::testing::iconUpdates(hWnd);
    EXPECT_EQ(afterFirstPaint, 1) << "the erased white icon";

    fill(hWnd, RGB(255, 0, 0));
    EXPECT_EQ(pelmar::testing::iconUpdates(hWnd), 2);
    const QImage icon = pelmar::testing::shownIcon(hWnd);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixelColor(16, 16), QColor(255, 0, 0));
}

// Counts are compared with the value read after the green fill, so the paints made while creating
// the window do not matter. Two more green fills add nothing; yellow adds one.
TEST_F(PaintTest, IconIsSentAgainOnlyWhenItsPixelsChanged) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    fill(hWnd, RGB(0, 255, 0));
    const int sent = pelmar::testing::iconUpdates(hWnd);

    fill(hWnd, RGB(0, 255, 0));
    fill(hWnd, RGB(0, 255, 0));
    EXPECT_EQ(pelmar::testing::iconUpdates(hWnd), sent);

    fill(hWnd, RGB(255, 255, 0));
    EXPECT_EQ(pelmar::testing::iconUpdates(hWnd), sent + 1);
    EXPECT_EQ(pelmar::testing::shownIcon(hWnd).pixelColor(0, 0), QColor(255, 255, 0));
}

TEST_F(PaintTest, AnIconThatChangedInOnePixelIsSentAgain) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    fill(hWnd, RGB(0, 255, 0));
    RECT rc{};
    GetClientRect(hWnd, &rc);
    // The arithmetic may yield a wider type than INT, and the braces of POINT and RECT refuse a
    // narrowing conversion, hence the casts.
    const auto last = [](INT side) { return static_cast<INT>(side - 1); };
    const auto next = [](INT at) { return static_cast<INT>(at + 1); };
    // The first pixel, the last and one inside, so a comparison that skips an edge or samples the
    // image is caught. With a 32 by 32 client area the last is 31,31.
    for (const POINT at : {POINT{0, 0}, POINT{last(rc.right), last(rc.bottom)}, POINT{16, 20}}) {
        // Read again in each round, because the pixel drawn in the round before has already raised
        // the count by one.
        const int sent = pelmar::testing::iconUpdates(hWnd);
        fill(hWnd, RGB(0, 0, 255), RECT{at.x, at.y, next(at.x), next(at.y)});
        EXPECT_EQ(pelmar::testing::iconUpdates(hWnd), sent + 1) << at.x << "," << at.y;
        EXPECT_EQ(pelmar::testing::shownIcon(hWnd).pixelColor(at.x, at.y), QColor(0, 0, 255));
    }
}

// The icon keeps the green it had while minimized. Red drawn after the restore reaches the client
// area but neither the icon nor its count.
TEST_F(PaintTest, RestoredWindowsDrawingLeavesTheIconAlone) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    fill(hWnd, RGB(0, 255, 0));
    const int sent = pelmar::testing::iconUpdates(hWnd);
    ShowWindow(hWnd, SW_RESTORE);
    UpdateWindow(hWnd);
    fill(hWnd, RGB(255, 0, 0));
    EXPECT_EQ(pelmar::testing::iconUpdates(hWnd), sent);
    EXPECT_EQ(pelmar::testing::shownIcon(hWnd).pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(pixel(hWnd, 200, 150), RGB(255, 0, 0)) << "the client area has the new pixels";
}

// Partial erases: what becomes the update region is erased, and every pixel
// outside it keeps what was drawn. Each row makes the region its own way.
struct PartialErase {
    const char* name;
    std::vector<RECT> invalidated; // by InvalidateRect, erase TRUE
    bool exposed;                  // by an exposure from the window system instead
};

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// UserTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PartialEraseTest : public UserTest, public ::testing::WithParamInterface<PartialErase> {};

// Pretends that the window system shows the given rectangles of the window
// again, as Qt reports an uncovered part.
void expose(HWND hWnd, const std::vector<RECT>& parts) {
    QRegion region;
    for (const RECT& rc : parts) {
        // QRect takes a width and height where RECT holds edges. The rectangles are united into
        // one region, so an L arrives as a single exposure.
        region += QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    }
    QWindow* window = pelmar::widgetOfWindow(hWnd)->windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isExposed());
    QExposeEvent event(region);
    // sendEvent delivers before it returns, so the event can live on the stack. The paint it leads
    // to is left for the caller to dispatch.
    QCoreApplication::sendEvent(window, &event);
}

bool insideAny(const std::vector<RECT>& parts, INT x, INT y) {
    for (const RECT& rc : parts) {
        // Right and bottom are outside, as in any RECT: for 50,40,150,120 the point 50,40 is
        // inside and 150,40 is not.
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
            return true;
        }
    }
    return false;
}

// Blue marks what was drawn and white what was erased, so each sampled pixel tells which side of
// the region it was treated as being on.
TEST_P(PartialEraseTest, OnlyTheUpdateRegionIsErased) {
    const PartialErase& row = GetParam();
    HWND hWnd = makeWindow();
    fill(hWnd, RGB(0, 0, 255));
    if (row.exposed) {
        expose(hWnd, row.invalidated);
    } else {
        for (const RECT& rc : row.invalidated) {
            InvalidateRect(hWnd, &rc, TRUE);
        }
    }
    dispatchUntilPaint();

    RECT client{};
    GetClientRect(hWnd, &client);
    int wrong = 0;
    // All edges in the rows are multiples of 10, so steps of 5 land on the first pixel inside a
    // left or top edge and the first one beyond a right or bottom edge. The loop stops at the
    // client area, whatever a row reaches past it.
    for (INT y = 0; y < client.bottom; y += 5) {
        for (INT x = 0; x < client.right; x += 5) {
            const COLORREF expected =
                insideAny(row.invalidated, x, y) ? RGB(255, 255, 255) : RGB(0, 0, 255);
            // The counter moves only on a mismatch. The first three are reported by position and
            // the rest just counted, which keeps a wholly wrong window from flooding the output.
            if (pixel(hWnd, x, y) != expected && wrong++ < 3) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, PartialEraseTest,
    ::testing::Values(
        PartialErase{"OneRectangle", {RECT{50, 40, 150, 120}}, false},
        // Two apart: the bounds between them are no part of the region.
        PartialErase{"TwoApart", {RECT{0, 0, 60, 50}, RECT{300, 200, 400, 300}}, false},
        PartialErase{"ReachingPastTheClientArea", {RECT{350, 250, 900, 900}}, false},
        PartialErase{"ExposedRectangle", {RECT{100, 50, 260, 200}}, true},
        // An uncovered L: what a window taken from a corner leaves.
        PartialErase{"ExposedL", {RECT{200, 0, 400, 100}, RECT{300, 100, 400, 200}}, true}),
    RowName());

TEST_F(PaintTest, RegionAddedBeforeThePaintIsErasedWithIt) {
    // rcPaint is the region's bounds, but only the region is erased.
    HWND hWnd = makeWindow();
    fill(hWnd, RGB(255, 0, 0));
    const RECT first{10, 10, 20, 20};
    const RECT second{100, 100, 110, 110};
    InvalidateRect(hWnd, &first, TRUE);
    // Asks for no erase, yet this part turns white too: the request made for the first rectangle
    // holds for the whole update region when BeginPaint erases.
    InvalidateRect(hWnd, &second, FALSE);

    PAINTSTRUCT ps{};
    BeginPaint(hWnd, &ps);
    EXPECT_EQ(ps.rcPaint.left, 10);
    EXPECT_EQ(ps.rcPaint.bottom, 110);
    EndPaint(hWnd, &ps);
    EXPECT_EQ(pixel(hWnd, 15, 15), RGB(255, 255, 255));
    EXPECT_EQ(pixel(hWnd, 105, 105), RGB(255, 255, 255));
    EXPECT_EQ(pixel(hWnd, 50, 50), RGB(255, 0, 0)) << "inside the bounds, outside the region";
}

TEST_F(PaintTest, EraseSentOutsideAPaintErasesTheWholeClientArea) {
    HWND hWnd = makeWindow();
    fill(hWnd, RGB(0, 0, 0));
    // No BeginPaint has set an update region to erase within, and wParam carries no device
    // context. The answer 1 says that the background was erased.
    EXPECT_EQ(DefWindowProc(hWnd, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(pixel(hWnd, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(hWnd, 399, 299), RGB(255, 255, 255));
}

} // namespace
