// The task's timers while a call waits for a lock another process holds.
#include "user_fixture.h"

#include "file_replace.h"
#include "temp_folder.h"
#include "test_rows.h"
#include "waiting.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// How the lock is held while a profile write waits for it.
struct HeldLockCase {
    const char* name;
    // Decides whether the fifth timer tick closes the held descriptor. When false, the lock stays
    // held and the write has to give up by itself.
    bool releasedWhileWaiting;
    BOOL result;
};

const HeldLockCase kHeldLocks[] = {
    {"held_for_good", false, FALSE},
    {"let_go_while_waiting", true, TRUE},
};

class TimersWhileWaiting : public UserTest, public ::testing::WithParamInterface<HeldLockCase> {
protected:
    void SetUp() override {
        UserTest::SetUp();
        pelmar::setLockWaiter(pelmar::keepTimersRunning);
    }
    // Undone in reverse order, so the waiter is gone before the base class tears down.
    void TearDown() override {
        pelmar::setLockWaiter(nullptr);
        UserTest::TearDown();
    }
    pelmar::testing::WindowsFolder folder{"pelmar-waiting"};
};

TEST_P(TimersWhileWaiting, TimerTicksOnWhileAProfileWriteWaitsForTheLock) {
    const auto& row = GetParam();
    const std::string before = "[PelmarGraph]\nMaxMem=1024\n";
    folder.write(before);
    // Another open of the lock file holds the lock as another process would.
    pelmar::UniqueFd held(
        ::open((folder.windowsDir() / ".WIN.INI.lock").c_str(), O_RDONLY | O_CREAT, 0600));
    // flock ties a lock to one open of the file, so a separate open conflicts with it even inside
    // this process. LOCK_NB turns an unexpected holder into a failure, not a hang.
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

    HWND hWnd = makeWindow();
    SetTimer(hWnd, 1, 10, nullptr);
    received.clear();
    int ticks = 0;
    // The test runs no message loop here, so ticks counted during the write come from the waiter.
    // Closing the descriptor at tick 5 frees the lock.
    pelmar::testing::watchDefWindowProc([&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER && ++ticks == 5 && row.releasedWhileWaiting) {
            held.close();
        }
    });

    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), row.result);
    // The watcher refers to locals of this test and must not outlive them.
    pelmar::testing::watchDefWindowProc(nullptr);

    EXPECT_GE(ticks, 5) << "the timer stood still while the write waited";
    EXPECT_EQ(folder.text(), row.result ? "[PelmarGraph]\nMaxMem=2048\n" : before);
}

INSTANTIATE_TEST_SUITE_P(Locks, TimersWhileWaiting, ::testing::ValuesIn(kHeldLocks), RowName());

TEST_F(UserTest, PostedMessagesWaitForTheLoopWhileTimersRun) {
    HWND hWnd = makeWindow();
    SetTimer(hWnd, 1, 10, nullptr);
    received.clear();
    PostMessage(hWnd, WM_USER, 0, 0);
    // 50 ms leaves room for several 10 ms ticks. WM_USER was posted before the wait, yet must
    // still be queued for next() afterwards.
    pelmar::keepTimersRunning(std::chrono::milliseconds(50));
    EXPECT_FALSE(receivedOf(WM_TIMER).empty());
    EXPECT_TRUE(receivedOf(WM_USER).empty()) << "a posted message was dispatched inside the wait";
    EXPECT_EQ(next().message, WM_USER);
}

} // namespace
