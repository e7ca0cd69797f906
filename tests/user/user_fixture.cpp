/*
 * Gives each test a fresh user state, fake readings and a registered window class. Messages reach
 * recordingProc, which adds them to one shared list that tests read through receivedOf. SetUp
 * empties that list, and tests clear it again to drop what makeWindow caused.
 */
#include "user_fixture.h"

#include <QCoreApplication>

// Static because recordingProc is a plain callback with no fixture object to reach.
std::vector<Received> UserTest::received;

void UserTest::SetUp() {
    clock = &pelmar::fake::install();
    pelmar::testing::resetUser();
    received.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    ASSERT_NE(RegisterClass(&wc), 0);
}

void UserTest::TearDown() {
    pelmar::testing::resetUser();
    pelmar::installReadings(nullptr);
}

HWND UserTest::makeWindow(DWORD style, bool show) {
    HWND hWnd = CreateWindow(className, "Test", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hWnd, nullptr);
    if (show && hWnd != nullptr) {
        ShowWindow(hWnd, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
        // The window system's first exposure, then the paint it asks for.
        QCoreApplication::processEvents();
        UpdateWindow(hWnd);
    }
    return hWnd;
}

MSG UserTest::next() {
    MSG msg{};
    GetMessage(&msg, nullptr, 0, 0);
    return msg;
}

std::vector<Received> UserTest::receivedOf(UINT message) const {
    std::vector<Received> found;
    for (const Received& r : received) {
        if (r.message == message) {
            found.push_back(r);
        }
    }
    return found;
}

LRESULT FAR PASCAL UserTest::recordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling, so messages sent from within it are listed after the
    // one that caused them.
    received.push_back({hWnd, message, wParam, lParam});
    return DefWindowProc(hWnd, message, wParam, lParam);
}
