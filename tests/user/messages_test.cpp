// The queue's order, timers on the simulated clock, the quit message.
#include "user_fixture.h"

#include "linux_readings.h"
#include "test_rows.h"
#include "user_testing.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include <cstdint>
#include <functional>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using MessagesTest = UserTest;

TEST_F(MessagesTest, PostedMessagesComeFirstThenPaintThenTimer) {
    HWND hWnd = makeWindow();
    // The timer and the paint are made ready before the two posts, so the order read below cannot
    // come from the order in which things were set up.
    SetTimer(hWnd, 1, 100, nullptr);
    clock->clockMilliseconds += 100;
    InvalidateRect(hWnd, nullptr, TRUE);
    PostMessage(hWnd, WM_USER, 1, 0);
    PostMessage(hWnd, WM_USER, 2, 0);

    MSG first = next();
    MSG second = next();
    MSG third = next();
    // Dispatching the paint message validates the window. Without this the fourth message would be
    // another WM_PAINT and the timer would not get its turn.
    DispatchMessage(&third);
    MSG fourth = next();

    EXPECT_EQ(first.message, WM_USER);
    EXPECT_EQ(first.wParam, 1);
    EXPECT_EQ(second.message, WM_USER);
    EXPECT_EQ(second.wParam, 2);
    EXPECT_EQ(third.message, WM_PAINT);
    EXPECT_EQ(third.hwnd, hWnd);
    EXPECT_EQ(fourth.message, WM_TIMER);
    EXPECT_EQ(fourth.wParam, 1);
}

TEST_F(MessagesTest, PaintRepeatsUntilTheWindowIsValidated) {
    HWND hWnd = makeWindow();
    InvalidateRect(hWnd, nullptr, TRUE);
    SetTimer(hWnd, 1, 50, nullptr);

    MSG first = next();
    MSG second = next();
    ASSERT_EQ(first.message, WM_PAINT);
    EXPECT_EQ(second.message, WM_PAINT) << "not dispatched, so not validated";
    DispatchMessage(&second);
    // Nobody moves the clock here. Once the paint is done only the timer is left, and next()
    // brings the simulated clock to its deadline.
    EXPECT_EQ(next().message, WM_TIMER);
}

TEST_F(MessagesTest, QuitComesAfterPostedMessagesAndBeforePaintAndTimers) {
    HWND hWnd = makeWindow();
    InvalidateRect(hWnd, nullptr, TRUE);
    SetTimer(hWnd, 1, 10, nullptr);
    // Makes the timer due already, so that paint and timer are both ready and the quit message has
    // something to overtake.
    clock->clockMilliseconds += 10;
    PostMessage(hWnd, WM_USER, 0, 0);
    PostQuitMessage(3);

    EXPECT_EQ(next().message, WM_USER);
    MSG msg{};
    // Called directly because the test needs the return value: FALSE is what marks the quit
    // message.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.hwnd, nullptr);
}

TEST_F(MessagesTest, QuitEndsTheLoopWithItsCode) {
    HWND hWnd = makeWindow();
    SetTimer(hWnd, 1, 100, nullptr);
    int ticks = 0;
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        // The count goes up for timer messages only, since && stops at any other message. The loop
        // runs on after the third tick, and the next GetMessage returns FALSE with the code 42 in
        // wParam.
        if (msg.message == WM_TIMER && ++ticks == 3) {
            PostQuitMessage(42);
        }
        DispatchMessage(&msg);
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42);
    EXPECT_EQ(ticks, 3);
}

TEST_F(MessagesTest, QuitIsAnsweredOnce) {
    makeWindow();
    PostQuitMessage(0);
    MSG msg{};
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    // If the quit state stayed set, the next GetMessage would return FALSE again. The posted
    // message gives the call something to return instead.
    PostMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE) << "the next call waits for new messages";
    EXPECT_EQ(msg.message, WM_USER);
}

TEST_F(MessagesTest, TimerDueManyTimesOverGivesOneMessage) {
    HWND hWnd = makeWindow();
    const std::uint64_t start = clock->clockMilliseconds;
    SetTimer(hWnd, 1, 100, nullptr);
    clock->clockMilliseconds = start + 350; // three intervals and a half

    MSG first = next();
    MSG second = next();

    EXPECT_EQ(first.message, WM_TIMER);
    EXPECT_EQ(first.time, static_cast<DWORD>(start + 350));
    ASSERT_EQ(second.message, WM_TIMER);
    // The deadlines stay on the grid of the first one: 100, 200 and 300 have passed at 350 and
    // give a single message, and the next is at 400, not at 350 + 100 = 450.
    EXPECT_EQ(second.time, static_cast<DWORD>(start + 400)) << "the next deadline, not a backlog";
}

TEST_F(MessagesTest, KillTimerDropsAWaitingTick) {
    HWND hWnd = makeWindow();
    SetTimer(hWnd, 1, 100, nullptr);
    clock->clockMilliseconds += 100;
    PostMessage(hWnd, WM_USER, 0, 0);
    // Taking the posted message first leaves the timer due but its tick unread, which is the
    // moment at which KillTimer has to work.
    ASSERT_EQ(next().message, WM_USER) << "the timer is due by now";

    EXPECT_EQ(KillTimer(hWnd, 1), TRUE);
    // Bounds the loop below. With the timer gone and no other message coming, GetMessage would
    // have nothing to end its wait.
    PostQuitMessage(0);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        EXPECT_NE(msg.message, WM_TIMER);
        DispatchMessage(&msg);
    }
    EXPECT_FALSE(pelmar::testing::timerArmed(hWnd, 1));
}

TEST_F(MessagesTest, SetTimerAgainRestartsTheInterval) {
    HWND hWnd = makeWindow();
    const std::uint64_t start = clock->clockMilliseconds;
    SetTimer(hWnd, 1, 100, nullptr);
    clock->clockMilliseconds = start + 60;
    SetTimer(hWnd, 1, 100, nullptr);

    MSG msg = next();
    EXPECT_EQ(msg.message, WM_TIMER);
    // Counted from the second call: 60 + 100 = 160. The first deadline, at 100, is dropped.
    EXPECT_EQ(msg.time, static_cast<DWORD>(start + 160));
}

struct IntervalRow {
    const char* name;
    UINT asked;
    std::uint64_t given;
};

class TimerIntervalTest : public UserTest, public ::testing::WithParamInterface<IntervalRow> {};

TEST_P(TimerIntervalTest, FirstTickComesAfterTheIntervalGiven) {
    HWND hWnd = makeWindow();
    const std::uint64_t start = clock->clockMilliseconds;
    ASSERT_EQ(SetTimer(hWnd, 5, GetParam().asked, nullptr), 5);

    MSG msg = next();

    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, hWnd);
    EXPECT_EQ(msg.wParam, 5);
    // The test does not touch the clock between SetTimer and here, so how far it has moved is the
    // interval that was really used.
    EXPECT_EQ(clock->clockMilliseconds, start + GetParam().given);
}

// Intervals under 10 ms are raised to 10, so 0, 1 and 9 all tick after 10. From 10 on the interval
// is kept, and 11 shows that it is not rounded to a multiple of 10.
INSTANTIATE_TEST_SUITE_P(Intervals, TimerIntervalTest,
                         ::testing::Values(IntervalRow{"zero", 0, 10}, IntervalRow{"one", 1, 10},
                                           IntervalRow{"nine", 9, 10}, IntervalRow{"ten", 10, 10},
                                           IntervalRow{"eleven", 11, 11},
                                           IntervalRow{"second", 1000, 1000},
                                           IntervalRow{"largest", 65535, 65535}),
                         RowName());

// Calls about a window or timer that is not there: each fails and returns
// zero. The window that is there is given to each, so that a call can name
// an unknown timer of a real window.
struct MissingRow {
    const char* name;
    // Returns UINT so that calls answering with a BOOL and calls answering with a timer identifier
    // can share one table and one comparison with 0.
    std::function<UINT(HWND existing)> call;
};

const HWND kNoWindow = reinterpret_cast<HWND>(std::uintptr_t{0x7777});

const MissingRow kMissing[] = {
    {"KillTimerOfAnUnknownTimer", [](HWND hWnd) { return UINT(KillTimer(hWnd, 7)); }},
    {"SetTimerOfANonWindow", [](HWND) { return SetTimer(kNoWindow, 1, 100, nullptr); }},
    {"PostToANonWindow", [](HWND) { return UINT(PostMessage(kNoWindow, WM_USER, 0, 0)); }},
};

class MissingTargetTest : public UserTest, public ::testing::WithParamInterface<MissingRow> {};

TEST_P(MissingTargetTest, CallFails) {
    HWND hWnd = makeWindow();
    EXPECT_EQ(GetParam().call(hWnd), 0u);
}

INSTANTIATE_TEST_SUITE_P(Missing, MissingTargetTest, ::testing::ValuesIn(kMissing), RowName());

TEST_F(MessagesTest, TaskTimersGetIdentifiersOfTheirOwn) {
    // Without a window the identifier passed in (0) is not the one used: the caller has to keep
    // the returned one, and WM_TIMER carries it in wParam. The 20 ms timer is due before the 30 ms
    // one, so first is what arrives.
    const UINT first = SetTimer(nullptr, 0, 20, nullptr);
    const UINT second = SetTimer(nullptr, 0, 30, nullptr);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);

    MSG msg = next();
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, first);
}

// These are globals because the callback is a plain function with no state of its own. The test
// must set the count back to 0 before it arms the timer.
int timerCalls = 0;
UINT timerCallMessage = 0;
BOOL FAR PASCAL timerProc(HWND, UINT message, WPARAM, LPARAM) {
    ++timerCalls;
    timerCallMessage = message;
    return 0;
}

TEST_F(MessagesTest, TimerWithACallbackIsDispatchedToIt) {
    HWND hWnd = makeWindow();
    timerCalls = 0;
    SetTimer(hWnd, 2, 10, timerProc);
    MSG msg{};
    do {
        msg = next();
    } while (msg.message != WM_TIMER);
    // The timer message has been taken but not dispatched yet. Clearing here ties the empty list
    // below to the one DispatchMessage that follows.
    received.clear();

    DispatchMessage(&msg);

    EXPECT_EQ(timerCalls, 1);
    EXPECT_EQ(timerCallMessage, WM_TIMER);
    EXPECT_TRUE(receivedOf(WM_TIMER).empty()) << "the window procedure is passed over";
}

TEST_F(MessagesTest, ThreadMessageReachesAnUnfilteredGetMessage) {
    makeWindow();
    ASSERT_EQ(PostMessage(nullptr, WM_NULL, 0, 0), TRUE);
    MSG msg = next();
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, WM_NULL);
    // There is no window procedure to call for a null window, so the result is 0.
    EXPECT_EQ(DispatchMessage(&msg), 0);
}

TEST_F(MessagesTest, FilterByWindowAndRange) {
    HWND one = makeWindow();
    HWND two = makeWindow();
    PostMessage(one, WM_USER, 1, 0);
    PostMessage(two, WM_USER, 2, 0);
    PostMessage(two, WM_USER + 5, 3, 0);

    MSG msg{};
    // Only WM_USER + 5 lies between WM_USER + 1 and WM_USER + 9, so it is returned ahead of an
    // older message for the same window. Messages a filter passes over stay queued, as the two
    // calls below show by fetching them.
    ASSERT_EQ(GetMessage(&msg, two, WM_USER + 1, WM_USER + 9), TRUE);
    EXPECT_EQ(msg.wParam, 3);
    ASSERT_EQ(GetMessage(&msg, two, WM_USER, WM_USER), TRUE);
    EXPECT_EQ(msg.wParam, 2);
    ASSERT_EQ(GetMessage(&msg, nullptr, WM_USER, WM_USER), TRUE);
    EXPECT_EQ(msg.wParam, 1);
}

TEST_F(MessagesTest, FilterNamingNoWindowEndsAtOnce) {
    MSG msg{};
    // FALSE comes back although no quit message was posted, so a loop with a filter on a window
    // that is gone ends instead of waiting.
    EXPECT_EQ(GetMessage(&msg, reinterpret_cast<HWND>(std::uintptr_t{0x7777}), 0, 0), FALSE);
}

TEST_F(MessagesTest, SendMessageCallsTheProcedureAtOnce) {
    HWND hWnd = makeWindow();
    received.clear();
    SendMessage(hWnd, WM_USER, 9, 99);
    // No message is read between sending and this check, so the procedure can only have run inside
    // SendMessage.
    ASSERT_EQ(receivedOf(WM_USER).size(), 1u);
    EXPECT_EQ(receivedOf(WM_USER)[0].lParam, 99);
}

TEST_F(MessagesTest, PostedMessageCarriesThePostingTime) {
    HWND hWnd = makeWindow();
    // The time of a message has 32 bits: 0x100000005 keeps its low part, 5. The 50 ms added after
    // posting would give 55 if the time were taken on reading.
    clock->clockMilliseconds = 0x1'0000'0005; // the tick count wraps
    PostMessage(hWnd, WM_USER, 0, 0);
    clock->clockMilliseconds += 50;
    MSG msg = next();
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.time, 5u);
}

} // namespace

namespace {

TEST_F(MessagesTest, WaitingLoopIsWokenByWhatQtDelivers) {
    HWND hWnd = makeWindow();
    // Input arrives as a Qt event while GetMessage sleeps with nothing to do.
    QTimer::singleShot(5, [hWnd] { PostMessage(hWnd, WM_USER, 77, 0); });
    MSG msg = next();
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 77);
}

TEST_F(MessagesTest, OnTheMachinesClockTheTimerComesAfterItsInterval) {
    // Replaces the simulated clock with the machine's, so the 20 ms below really pass.
    pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());
    HWND hWnd = makeWindow();
    const DWORD armed = GetTickCount();
    SetTimer(hWnd, 1, 20, nullptr);
    MSG msg{};
    do {
        msg = next();
        // Dispatching each message lets a waiting paint be validated; left alone it would come
        // again and again ahead of the timer.
        DispatchMessage(&msg);
    } while (msg.message != WM_TIMER);
    EXPECT_EQ(msg.hwnd, hWnd);
    // Both values are unsigned, so the difference is still right when the tick count wraps between
    // them.
    EXPECT_GE(msg.time - armed, 20u) << "never before the interval has passed";
}

// Qt events that arrive while the loop is busy, as input does: each posts
// WM_USER with its number once Qt delivers it.
void queueQtInput(HWND hWnd, WPARAM number) {
    // A queued call runs only when Qt processes its events, not inside this function. On return
    // nothing is in the message queue yet, so GetMessage has to let Qt deliver it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [hWnd, number] { PostMessage(hWnd, WM_USER, number, 0); },
        Qt::QueuedConnection);
}

// What arrived from Qt before a timer came due is posted ahead of it, as
// the queue's order has posted messages first.
TEST_F(MessagesTest, QtInputThatArrivedBeforeATimerCameDueComesFirst) {
    HWND hWnd = makeWindow();
    SetTimer(hWnd, 1, 100, nullptr);
    queueQtInput(hWnd, 1);
    // Passes the 100 ms deadline before any message is read, so the timer is due and the input
    // waits in Qt at the same time. Giving out the timer first without asking Qt would fail.
    clock->clockMilliseconds += 150;

    MSG first = next();
    MSG second = next();

    EXPECT_EQ(first.message, WM_USER);
    EXPECT_EQ(second.message, WM_TIMER);
}

// With only a timer left, the simulated clock moves on to it at once; what
// Qt has meanwhile is still delivered, before that timer's message.
TEST_F(MessagesTest, QtInputIsDeliveredWhenTheClockMovesOnToTheTimer) {
    HWND hWnd = makeWindow();
    SetTimer(hWnd, 1, 100, nullptr);
    queueQtInput(hWnd, 2);

    MSG first = next();
    MSG second = next();

    EXPECT_EQ(first.message, WM_USER);
    EXPECT_EQ(first.wParam, 2);
    EXPECT_EQ(second.message, WM_TIMER);
}

// On the machine's clock, input already waiting in Qt when the loop has
// nothing else wakes it at once rather than at the timer's distant
// deadline; and the timer itself then comes on time, not long after. A
// guard posts a message of its own after 5 s, so that a lost wakeup fails
// rather than hangs.
TEST_F(MessagesTest, OnTheMachinesClockWaitingInputAndTheTimerAreBothOnTime) {
    pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());
    // Hidden, the window has no paint waiting: nothing waits but what Qt
    // delivers.
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW, false);
    // Differs from the 3 used for the input, so wParam tells which of the two woke the loop.
    constexpr WPARAM guard = 99;
    QTimer guardTimer;
    guardTimer.setSingleShot(true);
    QObject::connect(&guardTimer, &QTimer::timeout,
                     [hWnd] { PostMessage(hWnd, WM_USER, guard, 0); });
    guardTimer.start(std::chrono::seconds(5));
    // Read before the timer is set, so the time measured from here is not shorter than the timer's
    // own wait and the lower bound of 300 holds.
    const DWORD armed = GetTickCount();
    SetTimer(hWnd, 1, 300, nullptr);
    queueQtInput(hWnd, 3);

    MSG msg = next();
    ASSERT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 3) << "the input waiting in Qt, not the guard";
    EXPECT_LT(msg.time - armed, 300u) << "before the timer's deadline";

    msg = next();
    ASSERT_EQ(msg.message, WM_TIMER) << "the timer, not the guard";
    EXPECT_GE(msg.time - armed, 300u);
    // The upper bound of 2300 ms leaves room for a slow machine and still lies well below the
    // guard's 5000 ms.
    EXPECT_LT(msg.time - armed, 300u + 2000u) << "within a generous bound of its deadline";
}

} // namespace
