// A window on a screen scaled by two (the tests run with QT_SCALE_FACTOR=2):
// its client area and the pointer positions it is given are in device
// pixels, so the program draws at the screen's resolution.
#include "user_fixture.h"

#include "user_windows.h"

#include <QTest>
#include <QWidget>

namespace {

class ScaledTest : public UserTest {};

TEST_F(ScaledTest, TheScreenIsScaledByTwo) {
    HWND hWnd = makeWindow();
    EXPECT_DOUBLE_EQ(pelmar::widgetOfWindow(hWnd)->devicePixelRatioF(), 2.0);
}

TEST_F(ScaledTest, MinimizedClientAreaIsTheIconInDevicePixels) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    RECT rc{};
    GetClientRect(hWnd, &rc);
    EXPECT_EQ(rc.right, 64);
    EXPECT_EQ(rc.bottom, 64);
}

TEST_F(ScaledTest, RestoredClientAreaIsTheWindowInDevicePixels) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    received.clear();
    ShowWindow(hWnd, SW_RESTORE);
    EXPECT_EQ(pelmar::widgetOfWindow(hWnd)->size(), QSize(400, 300));
    RECT rc{};
    GetClientRect(hWnd, &rc);
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 600);
    ASSERT_EQ(receivedOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(receivedOf(WM_SIZE)[0].lParam, MAKELONG(800, 600));
}

TEST_F(ScaledTest, RightClickPositionIsInDevicePixels) {
    HWND hWnd = makeWindow();
    QTest::mouseClick(pelmar::widgetOfWindow(hWnd), Qt::RightButton, Qt::NoModifier,
                      QPoint(20, 30));
    MSG msg{};
    do {
        msg = next();
    } while (msg.message != WM_RBUTTONUP);
    EXPECT_EQ(msg.lParam, MAKELONG(40, 60));
}

} // namespace
