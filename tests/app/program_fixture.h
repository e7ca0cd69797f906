// The program on the fake readings, with its profile and probe file in a
// temporary folder of its own.
#pragma once

#include "fake_readings.h"
#include "pelmar.h"
#include "shell.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // First instance's start: the class, then the window.
    HWND startFirstInstance();
    // Runs the program's loop, seeing each message before it is dispatched,
    // until the quit message; the window is closed after the given number
    // of ticks. Returns the quit code.
    int runUntilTicks(int ticks, const std::function<void(const MSG&)>& beforeDispatch = {});
    // Closes the program's window from within the entry function's loop once
    // the tick notice has been seen count times.
    void closeAfterNotices(int count);

    pelmar::fake::FakeReadings* readings = nullptr;
    std::vector<MSG> notices; // every tick notice that reached DefWindowProc
    // XDG_CONFIG_HOME points here too, so the profile is the test's own.
    pelmar::testing::WindowsFolder folder{"pelmar-app"};

private:
    // Remembers the window a message reached DefWindowProc for and keeps
    // each tick notice; true for a tick notice.
    bool noteMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::filesystem::path previousFolder;
};

// The window the program made, found through what reached DefWindowProc.
HWND programWindow();
