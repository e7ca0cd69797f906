// The sample cycle: its order, its messages, and the interval it re-arms.
#include "program_fixture.h"

#include "settings.h"
#include "surface.h"
#include "user_testing.h"

#include <QColor>
#include <QImage>

namespace {

using CycleTest = ProgramTest;

// A result of 0 means an entirely white image, but an image without pixels gives 0 too. Each
// comparison adds 1 or 0 to the count.
int nonWhitePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) != QColor(Qt::white);
        }
    }
    return count;
}

TEST_F(CycleTest, EachTickDrawsThenReArmsThenPostsTheNotice) {
    // Read before the window exists, because creating it arms the timer for the first time; the
    // tick and deadline checked below are counted from this value.
    const DWORD start = static_cast<DWORD>(readings->clockMilliseconds);
    HWND hWnd = startFirstInstance();
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(lastArmTick, start);
    EXPECT_EQ(pelmar::testing::timerDeadline(hWnd, SAMPLE_TIMER), start + 1000u);

    // While the chart is drawn the timer is stopped.
    bool inTick = false;
    std::vector<bool> armedWhileDrawing;
    pelmar::WindowSurface* surface = pelmar::findSurface(hWnd);
    ASSERT_NE(surface, nullptr);
    // The surface's own callback is copied out before it is replaced, and the replacement calls
    // the copy. Without that call the test would cut off whatever normally follows a change of the
    // surface.
    auto shown = surface->changed;
    surface->changed = [&, shown] {
        if (inTick) {
            armedWhileDrawing.push_back(pelmar::testing::timerArmed(hWnd, SAMPLE_TIMER));
        }
        shown();
    };

    std::vector<MSG> timers;
    std::vector<MSG> posted;
    runUntilTicks(3, [&](const MSG& msg) {
        // Set again for every message before its dispatch, so it stays true from a WM_TIMER until
        // the next message is taken. Changes to the surface made by other messages are therefore
        // not recorded.
        inTick = msg.message == WM_TIMER;
        if (msg.message == WM_TIMER) {
            timers.push_back(msg);
        } else if (msg.message == WM_COMMAND) {
            posted.push_back(msg);
        }
    });

    ASSERT_EQ(timers.size(), 3u);
    ASSERT_EQ(posted.size(), 3u) << "one notice per tick";
    // Three entries also mean that each tick changed the surface just once.
    EXPECT_EQ(armedWhileDrawing, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(timers[0].time, start + 1000);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(posted[i].hwnd, hWnd);
        EXPECT_EQ(posted[i].wParam, TICK_NOTICE);
        // Re-armed after the chart was drawn, which took the probe's 7 ms.
        EXPECT_EQ(static_cast<DWORD>(posted[i].lParam), timers[i].time + 7);
        // With start at S, the first tick comes at S + 1000, its notice carries S + 1007 and the
        // second tick comes at S + 2007. The last notice has no successor, since the window is
        // closed after the third tick.
        if (i + 1 < 3) {
            EXPECT_EQ(timers[i + 1].time, static_cast<DWORD>(posted[i].lParam) + 1000)
                << "the next tick is an interval after the re-arm";
        }
    }
    // The fixture collects notices at DefWindowProc, while posted is filled before dispatch. Equal
    // counts show that the window procedure passed every notice on.
    EXPECT_EQ(notices.size(), 3u) << "the notice is left to DefWindowProc";
    EXPECT_EQ(notices.back().lParam, posted.back().lParam);
}

TEST_F(CycleTest, NoticeFollowsItsTickBeforeAnythingElse) {
    startFirstInstance();
    std::vector<UINT> order;
    runUntilTicks(2, [&](const MSG& msg) {
        if (msg.message == WM_TIMER || msg.message == WM_COMMAND) {
            order.push_back(msg.message);
        }
    });
    // The WM_SYSCOMMAND that ends the run is filtered out above, and it is queued behind the
    // second notice, so that notice is still seen.
    EXPECT_EQ(order, (std::vector<UINT>{WM_TIMER, WM_COMMAND, WM_TIMER, WM_COMMAND}));
}

TEST_F(CycleTest, EachTickSamplesTheProbe) {
    startFirstInstance();
    runUntilTicks(2);
    // Two files for two ticks also shows that starting the program creates none; the zero below
    // shows that each was closed again.
    EXPECT_EQ(readings->createdFiles.size(), 2u);
    EXPECT_EQ(readings->openFiles, 0);
}

TEST_F(CycleTest, NewSampleRateTakesEffectAtTheNextReArm) {
    startFirstInstance();
    std::vector<DWORD> tickTimes;
    std::vector<DWORD> armTimes;
    runUntilTicks(4, [&](const MSG& msg) {
        if (msg.message == WM_TIMER) {
            tickTimes.push_back(msg.time);
        }
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            armTimes.push_back(static_cast<DWORD>(msg.lParam));
            // By the time the first notice is taken from the queue, its tick has already re-armed
            // the timer with 1000 ms. From a start at S the re-arms fall at S + 1007, S + 2014 and
            // S + 2271, and the ticks after them at S + 2007, S + 2264 and S + 2521.
            if (armTimes.size() == 1) {
                // As the Setup dialog stores it, between two ticks.
                Settings.sampleRate = 250;
            }
        }
    });
    ASSERT_EQ(tickTimes.size(), 4u);
    EXPECT_EQ(tickTimes[1] - armTimes[0], 1000u) << "already armed with the old interval";
    EXPECT_EQ(tickTimes[2] - armTimes[1], 250u);
    EXPECT_EQ(tickTimes[3] - armTimes[2], 250u);
}

TEST_F(CycleTest, MinimizedWindowsChartBecomesTheIcon) {
    HWND hWnd = startFirstInstance();
    EXPECT_EQ(nonWhitePixels(pelmar::testing::shownIcon(hWnd)), 0) << "erased white at start";
    int iconAfterFirstTick = 0;
    QImage icon;
    runUntilTicks(1, [&](const MSG& msg) {
        // Count and picture are taken inside the loop, because the window is already closed when
        // runUntilTicks returns.
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            iconAfterFirstTick = pelmar::testing::iconUpdates(hWnd);
            icon = pelmar::testing::shownIcon(hWnd);
        }
    });
    EXPECT_EQ(iconAfterFirstTick, 2);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_GT(nonWhitePixels(icon), 0);
}

TEST_F(CycleTest, RestoredWindowIsWhiteUntilTheNextTick) {
    HWND hWnd = startFirstInstance();
    // The -1 fails both checks at the end, so a callback that never got this far cannot pass for a
    // white or a drawn window.
    int whiteBeforeTick = -1;
    int drawnAfterTick = -1;
    int ticks = 0;
    runUntilTicks(2, [&](const MSG& msg) {
        // The counter goes up only for a tick notice, as the tests before it short-circuit. At the
        // first notice the window is restored between two ticks; at the second, this condition is
        // false and the one below reads the chart.
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE && ++ticks == 1) {
            SendMessage(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            // Forces the pending paint now, so that the image read next is the painted one and not
            // one still waiting for WM_PAINT.
            UpdateWindow(hWnd);
            whiteBeforeTick = nonWhitePixels(pelmar::findSurface(hWnd)->image);
        }
        if (msg.message == WM_COMMAND && ticks == 2) {
            drawnAfterTick = nonWhitePixels(pelmar::findSurface(hWnd)->image);
        }
    });
    EXPECT_EQ(whiteBeforeTick, 0);
    EXPECT_GT(drawnAfterTick, 0);
}

TEST_F(CycleTest, OtherSystemCommandsAreTheDefaults) {
    HWND hWnd = startFirstInstance();
    ASSERT_EQ(IsIconic(hWnd), TRUE);
    SendMessage(hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(IsIconic(hWnd), FALSE);
    SendMessage(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(IsIconic(hWnd), TRUE);
    // SendMessage returns only after the close has been handled, so the window is gone at the next
    // line, while the quit message still waits in the queue for GetMessage.
    SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(IsWindow(hWnd), FALSE);
    MSG msg{};
    EXPECT_EQ(GetMessage(&msg, NULL, 0, 0), FALSE) << "WM_DESTROY posted the quit message";
    EXPECT_EQ(msg.wParam, 0);
}

} // namespace
