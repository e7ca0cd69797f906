// A window class whose procedure records what it receives and hands it on
// to DefWindowProc, on the fake readings with their simulated clock.
#pragma once

#include "fake_readings.h"
#include "user_testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <vector>

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class UserTest : public ::testing::Test {
protected:
    static constexpr const char* className = "testWClass";

    void SetUp() override;
    void TearDown() override;

    // A window of the test class, shown and painted unless show is false.
    HWND makeWindow(DWORD style = WS_OVERLAPPEDWINDOW, bool show = true);
    // The next message, which must come.
    MSG next();
    // Messages the procedure received with the given number.
    std::vector<Received> receivedOf(UINT message) const;

    static LRESULT FAR PASCAL recordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    pelmar::fake::FakeReadings* clock = nullptr;
    static std::vector<Received> received;
};
