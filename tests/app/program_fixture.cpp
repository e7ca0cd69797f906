/*
 * Runs the program inside the test process, on fake readings and in a temporary folder, and puts
 * back the state it shares with other tests afterwards. SetUp installs the readings and a watcher
 * on DefWindowProc; through it noteMessage records the window and the tick notices. A test then
 * either starts the window and pumps messages with runUntilTicks, or leaves the loop to the entry
 * function and has closeAfterNotices end it.
 */
#include "program_fixture.h"

#include "readout.h"
#include "user_module.h"
#include "user_testing.h"

namespace {

HWND seenWindow = nullptr;

// These globals outlive a test, so each one must start from the values of a fresh process.
void forgetGlobals() {
    hInst = NULL;
    redBrush = NULL;
    greenBrush = NULL;
    yellowBrush = NULL;
    lastArmTick = 0;
    szReadout[0] = '\0';
    seenWindow = NULL;
}

} // namespace

HWND programWindow() {
    return seenWindow;
}

void ProgramTest::SetUp() {
    ASSERT_TRUE(std::filesystem::is_directory(folder.root()));
    previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.root());
    readings = &pelmar::fake::install();
    readings->probeMilliseconds = 7;
    pelmar::testing::resetUser();
    forgetGlobals();
    notices.clear();
    pelmar::testing::watchDefWindowProc(
        [this](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
            noteMessage(hWnd, message, wParam, lParam);
        });
}

void ProgramTest::TearDown() {
    pelmar::testing::resetUser();
    // The brushes live for the whole run of the program; here a test is a run.
    DeleteObject(redBrush);
    DeleteObject(greenBrush);
    DeleteObject(yellowBrush);
    // Only after the deletes, which still need the brush handles.
    forgetGlobals();
    pelmar::installReadings(nullptr);
    // Leaves the temporary folder before the fixture's members are destroyed.
    std::filesystem::current_path(previousFolder);
}

HWND ProgramTest::startFirstInstance() {
    hInst = NULL;
    EXPECT_NE(RegisterMainClass(pelmar::instanceHandle()), 0);
    EXPECT_EQ(CreateMainWindow(pelmar::instanceHandle()), 1);
    // CreateMainWindow reports only success, so the handle comes from the messages that reached
    // DefWindowProc during creation. It is null if none did.
    return programWindow();
}

int ProgramTest::runUntilTicks(int ticks, const std::function<void(const MSG&)>& beforeDispatch) {
    int seen = 0;
    MSG msg{};
    // Plenty for the ticks asked for; a loop that runs away ends the test.
    for (int guard = 0; guard < 100 * (ticks + 1); ++guard) {
        if (!GetMessage(&msg, NULL, 0, 0)) {
            return static_cast<INT>(msg.wParam);
        }
        if (beforeDispatch) {
            beforeDispatch(msg);
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        // After the tick's own notice, which it posted.
        if (msg.message == WM_TIMER && ++seen == ticks) {
            PostMessage(msg.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
    ADD_FAILURE() << "the loop did not end";
    return -1;
}

void ProgramTest::closeAfterNotices(int count) {
    pelmar::testing::watchDefWindowProc(
        [this, count](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
            // noteMessage runs first, so the size already includes this notice. Testing for
            // equality posts the close only once.
            if (noteMessage(hWnd, message, wParam, lParam) &&
                static_cast<int>(notices.size()) == count) {
                PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
        });
}

bool ProgramTest::noteMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Set for every message, before the filter, so the window is known ahead of the first tick.
    seenWindow = hWnd;
    if (message != WM_COMMAND || wParam != TICK_NOTICE) {
        return false;
    }
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    notices.push_back(msg);
    return true;
}
