// Painting: the default erase with the class brush, BeginPaint and
// EndPaint, UpdateWindow, and the minimized window's icon.
#include "user_fixture.h"

#include "user_testing.h"

#include <QColor>
#include <QImage>

namespace {

using PaintTest = UserTest;

void fill(HWND hWnd, COLORREF color) {
    HDC hdc = GetDC(hWnd);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ old = SelectObject(hdc, brush);
    RECT rc{};
    GetClientRect(hWnd, &rc);
    PatBlt(hdc, 0, 0, rc.right, rc.bottom, PATCOPY);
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

void dispatchUntilPaint() {
    MSG msg{};
    do {
        GetMessage(&msg, nullptr, 0, 0);
        DispatchMessage(&msg);
    } while (msg.message != WM_PAINT);
}

TEST_F(PaintTest, DefaultPaintErasesWithTheClassBrush) {
    HWND hWnd = makeWindow();
    fill(hWnd, RGB(0, 0, 0));
    ASSERT_EQ(pixel(hWnd, 10, 10), RGB(0, 0, 0));

    InvalidateRect(hWnd, nullptr, TRUE);
    dispatchUntilPaint();

    EXPECT_EQ(pixel(hWnd, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(hWnd, 399, 299), RGB(255, 255, 255));
}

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
    received.clear();
    dispatchUntilPaint();
    EXPECT_TRUE(receivedOf(WM_ERASEBKGND).empty());
    EXPECT_EQ(pixel(hWnd, 10, 10), RGB(0, 0, 255));
}

TEST_F(PaintTest, BeginPaintValidatesAndReportsTheRegion) {
    HWND hWnd = makeWindow();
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
    EXPECT_EQ(ps.fErase, FALSE) << "the default procedure erased it";
    EndPaint(hWnd, &ps);

    received.clear();
    UpdateWindow(hWnd);
    EXPECT_TRUE(receivedOf(WM_PAINT).empty()) << "nothing left to paint";
}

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

} // namespace
