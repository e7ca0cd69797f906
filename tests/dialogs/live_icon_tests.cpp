// The program's dialogs opened from the main window's system menu: the sample
// cycle keeps running while they are open, and what Setup stores is used
// from the next tick on.
#include "dialog_driver.h"
#include "dialogs.h"
#include "fake_readings.h"
#include "pelmar.h"
#include "profile_folder.h"
#include "settings.h"
#include "shell.h"
#include "user_state.h"
#include "user_testing.h"
#include "user_windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace dialogtest;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Registers the program's real main window on fake readings and a private profile folder, so its
// sample ticks, system menu and dialogs run as in the program. A test watches the ticks by setting
// onTick.
class LiveIconTest : public testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<ProfileFolder>();
        readings = &pelmar::fake::install();
        for (unsigned drive = 3; drive <= 8; ++drive)
            readings->drives[drive] = pelmar::fake::DiskClusters{8, 1000, 512, 4000};
        pelmar::testing::resetUser();
        // Settings is a global, so values left by an earlier test would otherwise carry over.
        Settings = SETTINGS{};
        const HINSTANCE hInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000});
        ASSERT_TRUE(RegisterMainClass(hInstance));
        ASSERT_TRUE(CreateMainWindow(hInstance));
        ASSERT_EQ(pelmar::userState().windows.size(), 1u);
        hWnd = pelmar::userState().windows.begin()->first;
        // The hook sees messages that reach DefWindowProc, and a tick shows up there as a
        // WM_COMMAND with TICK_NOTICE. onTick is checked first because calling an empty
        // std::function throws.
        pelmar::testing::watchDefWindowProc([this](HWND, UINT message, WPARAM wParam, LPARAM) {
            if (message == WM_COMMAND && wParam == TICK_NOTICE && onTick)
                onTick();
        });
    }

    void TearDown() override {
        // The hook captures this fixture, so it is removed before the windows and the fixture go
        // away.
        pelmar::testing::watchDefWindowProc(nullptr);
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
        folder.reset();
    }

    // Chooses a system-menu command and runs the message loop until the
    // command has been carried out.
    void choose(WPARAM command) {
        PostMessage(hWnd, WM_SYSCOMMAND, command, 0);
        MSG msg;
        while (GetMessage(&msg, NULL, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            // Tested after the dispatch, not before: a modal dialog runs its own loop inside
            // DispatchMessage, so the command's dispatch returns once the dialog has closed.
            if (msg.message == WM_SYSCOMMAND && msg.hwnd == hWnd)
                return;
        }
        ADD_FAILURE() << "the loop ended";
    }

    // Runs the message loop until the next sample has been taken.
    void nextTick() {
        bool ticked = false;
        onTick = [&] { ticked = true; };
        MSG msg;
        while (!ticked && GetMessage(&msg, NULL, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // The lambda refers to the local variable ticked, so it must not outlive this call.
        onTick = nullptr;
    }

    // Gives null also for a dialog that has been ended but not yet removed, so a tick arriving
    // after Escape or Enter is not counted as one with an open dialog.
    static pelmar::dialogs::Dialog* openDialog() {
        auto* dialog = pelmar::dialogs::innermostDialog();
        return dialog && dialog->isRunning() && !dialog->isEnded() ? dialog : nullptr;
    }

    std::unique_ptr<ProfileFolder> folder;
    pelmar::fake::FakeReadings* readings = nullptr;
    HWND hWnd = NULL;
    std::function<void()> onTick;
};

struct MenuRow {
    const char* name;
    WPARAM command;
};

class WhileADialogIsOpenTest : public LiveIconTest, public testing::WithParamInterface<MenuRow> {};

TEST_P(WhileADialogIsOpenTest, TheSampleCycleKeepsRunning) {
    int ticksWhileOpen = 0;
    // Starts as true so that the check below fails if no tick ever looked at the window.
    bool ownerEnabled = true;
    std::size_t probesBefore = 0;
    onTick = [&] {
        auto* dialog = openDialog();
        if (!dialog)
            return;
        // The probe files are counted at the first tick, so closing at the fourth leaves the files
        // of ticks two, three and four: a difference of 3.
        if (++ticksWhileOpen == 1)
            probesBefore = readings->createdFiles.size();
        ownerEnabled = pelmar::widgetOfWindow(hWnd)->isEnabled();
        if (ticksWhileOpen == 4)
            press(dialog->handle(), Qt::Key_Escape);
    };
    choose(GetParam().command);
    EXPECT_EQ(ticksWhileOpen, 4);
    EXPECT_EQ(readings->createdFiles.size() - probesBefore, 3u) << "each tick sampled the disk";
    EXPECT_FALSE(ownerEnabled) << "the main window takes no input meanwhile";
    EXPECT_TRUE(pelmar::widgetOfWindow(hWnd)->isEnabled());
    EXPECT_EQ(openDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Commands, WhileADialogIsOpenTest,
                         testing::Values(MenuRow{"setup", IDM_SETUP}, MenuRow{"about", IDM_ABOUT}),
                         RowName());

TEST_F(LiveIconTest, HardDrivesThreeGivesEightAxesFromTheNextTick) {
    std::vector<unsigned> drivesWhileTyped;
    onTick = [&] {
        auto* dialog = openDialog();
        if (!dialog)
            return;
        // The first tick sees the field typed but not yet accepted.
        if (drivesWhileTyped.empty()) {
            // Drops the drives queried so far and leaves a 0 as a mark that the first tick has
            // passed. The second tick then copies what was queried in between, {3} for the default
            // of one drive, and presses Enter.
            readings->queriedDrives.clear();
            drivesWhileTyped.push_back(0);
            return;
        }
        drivesWhileTyped = readings->queriedDrives;
        press(dialog->handle(), Qt::Key_Return);
    };
    WhileOpen steps([](HWND hDlg) {
        press(hDlg, Qt::Key_H, Qt::AltModifier);
        type(hDlg, "3");
    });
    choose(IDM_SETUP);
    EXPECT_EQ(drivesWhileTyped, std::vector<unsigned>{3}) << "before OK the old setting counts";
    EXPECT_EQ(folder->value("HardDrives"), "3");
    EXPECT_EQ(Settings.axisCount, 8);

    // Cleared so that the list holds the queries of the coming tick alone; three drives are
    // numbered from 3, hence 3, 4 and 5.
    readings->queriedDrives.clear();
    nextTick();
    EXPECT_EQ(readings->queriedDrives, (std::vector<unsigned>{3, 4, 5}));
}

} // namespace
