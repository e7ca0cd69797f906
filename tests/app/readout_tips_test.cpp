// The readings as tips: the tray item's tip after each tick, sent only when
// it changed, and the line of the axis under the pointer in the restored
// window.
#include "program_fixture.h"

#include "geometry.h"
#include "readout.h"
#include "settings.h"
#include "test_rows.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QWidget>

#include <shellapi.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::trayTip;
using pelmar::testing::trayTips;
using pelmar::testing::windowToolTip;

using ReadoutTipTest = ProgramTest;

// The default settings: 1024 kB for memory and block, a second's interval,
// one drive, 50 tasks counted as full.
const std::string firstTip = "Pelmar Graph\n"
                             "Free memory: 200% or more of 1024 kB, plenty\n"
                             "Largest block: 100% or more of 1024 kB, plenty\n"
                             "Timer: on time, plenty\n"
                             "Disk probe: fast, under 300 ms, plenty\n"
                             "Tasks: 20 running, 50 counted as full (30 left), low\n"
                             "C: (/fake/drive-3) 50% free, getting low";

TEST_F(ReadoutTipTest, TheTrayTipIsTheReadoutSentOnlyWhenItChanged) {
    readings->drives[3] = pelmar::fake::DiskClusters{8, 5000, 512, 10000};
    HWND hWnd = startFirstInstance();
    std::vector<std::size_t> sent;
    int ticks = 0;
    runUntilTicks(4, [&](const MSG& msg) {
        if (msg.message != WM_COMMAND || msg.wParam != TICK_NOTICE) {
            return;
        }
        sent.push_back(trayTips(hWnd).size());
        if (++ticks == 2) {
            readings->drives[3].availableClusters = 1000; // the drive fills
        }
    });
    const std::string filled =
        firstTip.substr(0, firstTip.rfind('\n')) + "\nC: (/fake/drive-3) 10% free, low";
    EXPECT_EQ(trayTips(hWnd), (std::vector<std::string>{"Pelmar Graph", firstTip, filled}))
        << "the title the icon started with, then the readout at the first tick and the change";
    EXPECT_EQ(sent, (std::vector<std::size_t>{2, 2, 3, 3})) << "each sent at its tick";
}

TEST_F(ReadoutTipTest, ATipTooLongForTheShellEndsAtALine) {
    // 24 drives with long names: the text is longer than the tip.
    for (unsigned drive = 3; drive < 27; ++drive) {
        const std::string name = "/media/someone/disk-" + std::string(24, 'a' + drive - 3);
        readings->machineDrives.push_back(name);
        readings->directorySpaces[name] = pelmar::DiskSpace{4000u << 20, 3000u << 20};
    }
    HWND hWnd = startFirstInstance();
    Settings.axisCount = 29;
    std::string tip;
    runUntilTicks(1, [&](const MSG& msg) {
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            tip = trayTip(hWnd);
        }
    });
    const std::string whole = szReadout;
    ASSERT_GT(whole.size(), static_cast<std::size_t>(NOTIFYICON_TIP_SIZE));
    EXPECT_EQ(ReadoutLines(szReadout), 30) << "the window's text keeps every line";
    EXPECT_LT(tip.size(), static_cast<std::size_t>(NOTIFYICON_TIP_SIZE));
    EXPECT_GT(tip.size(), static_cast<std::size_t>(NOTIFYICON_TIP_SIZE) - READOUT_LINE_SIZE);
    EXPECT_EQ(whole.compare(0, tip.size(), tip), 0) << "the tip is the text's beginning";
    EXPECT_EQ(whole[tip.size()], '\n') << "cut at a line's end";
}

struct PointerRow {
    std::string name;
    INT x, y; // in the 400 x 300 client area of the restored window
    int line; // of the readout: 1 is axis 0; -1 the whole text
};

class PointerTipTest : public ProgramTest, public ::testing::WithParamInterface<PointerRow> {};

// Six axes on 400 x 300: axis 1 holds 3 o'clock, axis 2 twelve, axis 4
// nine, axis 0 the lower right; the corners are outside the outline.
TEST_P(PointerTipTest, ShowsTheLineOfTheAxisUnderThePointer) {
    readings->drives[3] = pelmar::fake::DiskClusters{8, 5000, 512, 10000};
    HWND hWnd = startFirstInstance();
    SendMessage(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    RECT rc{};
    std::string shown;
    runUntilTicks(1, [&](const MSG& msg) {
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            GetClientRect(hWnd, &rc);
            SendMessage(hWnd, WM_MOUSEMOVE, 0, MAKELONG(GetParam().x, GetParam().y));
            shown = windowToolTip(hWnd);
        }
    });
    ASSERT_EQ(rc.right, 400);
    ASSERT_EQ(rc.bottom, 300);
    std::string expected = szReadout;
    if (GetParam().line >= 0) {
        char szLine[READOUT_LINE_SIZE];
        ASSERT_TRUE(
            ReadoutLine(szReadout, static_cast<WORD>(GetParam().line), szLine, sizeof(szLine)));
        expected = szLine;
    }
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Sectors, PointerTipTest,
                         ::testing::Values(PointerRow{"LowerRightIsFreeMemory", 260, 250, 1},
                                           PointerRow{"ThreeOClockIsLargestBlock", 330, 150, 2},
                                           PointerRow{"TwelveIsTimer", 200, 40, 3},
                                           PointerRow{"NineIsTasks", 70, 150, 5},
                                           PointerRow{"TopLeftCornerIsEverything", 3, 3, -1},
                                           PointerRow{"BottomRightCorner", 397, 297, -1}),
                         RowName{});

// A thousand drives: the text has room for the lines of the first axes
// only. The pointer still finds the axis the chart drew under it, among all
// of them, and over an axis without a line the tip is the whole text.
TEST_F(ReadoutTipTest, ThePointerFindsTheAxisDrawnAlsoWhereTheTextHasNoLine) {
    HWND hWnd = startFirstInstance();
    SendMessage(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    Settings.axisCount = 1005;
    std::vector<std::string> shown;
    std::vector<POINT> points;
    for (int step = 0; step < 72; ++step) {
        const double angle = step * 2.0 * 3.14159265358979 / 72;
        points.push_back(POINT{static_cast<INT>(200 + 120 * std::cos(angle)),
                               static_cast<INT>(150 + 100 * std::sin(angle))});
    }
    runUntilTicks(1, [&](const MSG& msg) {
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            for (const POINT& pt : points) {
                SendMessage(hWnd, WM_MOUSEMOVE, 0, MAKELONG(pt.x, pt.y));
                shown.push_back(windowToolTip(hWnd));
            }
        }
    });
    ASSERT_EQ(shown.size(), points.size());
    const WORD lines = ReadoutLines(szReadout);
    ASSERT_LT(lines, 1006) << "the text holds fewer lines than the axes drawn";
    int withLine = 0;
    int withoutLine = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SHORT nAxis = AxisAtPoint(1005, 400, 300, points[i]);
        ASSERT_GE(nAxis, 0);
        char szLine[READOUT_LINE_SIZE];
        if (ReadoutLine(szReadout, static_cast<WORD>(nAxis + 1), szLine, sizeof(szLine))) {
            ++withLine;
            EXPECT_EQ(shown[i], szLine) << "axis " << nAxis;
        } else {
            ++withoutLine;
            EXPECT_EQ(shown[i], szReadout) << "axis " << nAxis;
        }
    }
    EXPECT_GT(withLine, 0);
    EXPECT_GT(withoutLine, 0);
}

TEST_F(ReadoutTipTest, TheLinesAreTheReadoutsOwn) {
    // The rows above pick lines out of the text; these are the lines.
    readings->drives[3] = pelmar::fake::DiskClusters{8, 5000, 512, 10000};
    startFirstInstance();
    runUntilTicks(1);
    EXPECT_EQ(std::string(szReadout), firstTip);
}

TEST_F(ReadoutTipTest, TheIconShowsNoPointerTip) {
    HWND hWnd = startFirstInstance();
    runUntilTicks(1, [&](const MSG& msg) {
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            ASSERT_EQ(IsIconic(hWnd), TRUE);
            SendMessage(hWnd, WM_MOUSEMOVE, 0, MAKELONG(16, 16));
            EXPECT_EQ(windowToolTip(hWnd), "");
        }
    });
}

TEST_F(ReadoutTipTest, TheWindowTitleStays) {
    HWND hWnd = startFirstInstance();
    std::vector<std::string> titles;
    runUntilTicks(2, [&](const MSG& msg) {
        if (msg.message == WM_COMMAND && msg.wParam == TICK_NOTICE) {
            titles.push_back(pelmar::widgetOfWindow(hWnd)->windowTitle().toStdString());
        }
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"Pelmar Graph", "Pelmar Graph"}));
    EXPECT_NE(trayTip(hWnd), "Pelmar Graph");
}

} // namespace
