// Tips and the pointer: the window's tray item tip (Shell_NotifyIcon), the
// tip over the window (ShowToolTip), and WM_MOUSEMOVE from the pointer.
#include "user_fixture.h"

#include "test_rows.h"
#include "user_testing.h"
#include "user_windows.h"

#include <shellapi.h>
#include <tooltip.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::trayTip;
using pelmar::testing::trayTips;
using pelmar::testing::windowToolTip;
using Tips = std::vector<std::string>;
using TipsTest = UserTest;

// A request that is accepted as it stands; tests then change what they need. The structure starts
// zeroed and at most size - 1 characters are copied, so a longer text is cut and still ends with a
// null.
NOTIFYICONDATA tipFor(HWND hWnd, const char* text) {
    NOTIFYICONDATA nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hWnd;
    nid.uID = 0;
    nid.uFlags = NIF_TIP;
    std::strncpy(nid.szTip, text, sizeof(nid.szTip) - 1);
    return nid;
}

TEST_F(TipsTest, TheWindowsTrayItemTakesTheTip) {
    HWND hWnd = makeWindow();
    NOTIFYICONDATA nid = tipFor(hWnd, "Title\nfirst line\nsecond line");
    EXPECT_EQ(Shell_NotifyIcon(NIM_MODIFY, &nid), TRUE);
    // trayTips gives the tips in the order they were set, so the title from makeWindow comes
    // first.
    EXPECT_EQ(trayTips(hWnd), (Tips{"Test", "Title\nfirst line\nsecond line"}))
        << "the window's title until the call, then the call's tip";
}

TEST_F(TipsTest, ATipWithoutItsNullEndsWithTheArray) {
    HWND hWnd = makeWindow();
    NOTIFYICONDATA nid = tipFor(hWnd, "");
    // Overwrites the terminator as well, so the reader has to stop at the size of the array. The
    // expected text is exactly that long.
    std::memset(nid.szTip, 'x', sizeof(nid.szTip));
    EXPECT_EQ(Shell_NotifyIcon(NIM_MODIFY, &nid), TRUE);
    EXPECT_EQ(trayTip(hWnd), std::string(sizeof(nid.szTip), 'x'));
}

// change alters a request that would otherwise be accepted. The Add and Delete rows leave it
// alone, so there the message is the reason for the refusal.
struct RefusedRow {
    std::string name;
    DWORD message;
    void (*change)(NOTIFYICONDATA&);
};

class RefusedTipTest : public UserTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedTipTest, LeavesTheTipAsItWas) {
    HWND hWnd = makeWindow();
    NOTIFYICONDATA nid = tipFor(hWnd, "changed");
    GetParam().change(nid);
    EXPECT_EQ(Shell_NotifyIcon(GetParam().message, &nid), FALSE);
    // The whole list is compared, not just the latest tip, so a tip that was set and then put back
    // would be noticed too.
    EXPECT_EQ(trayTips(hWnd), Tips{"Test"}) << "the window's title alone";
}

// TheIcon still asks for the tip as well: a request with an unsupported flag is refused whole, not
// carried out in part.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedTipTest,
    ::testing::Values(
        RefusedRow{"Add", NIM_ADD, [](NOTIFYICONDATA&) {}},
        RefusedRow{"Delete", NIM_DELETE, [](NOTIFYICONDATA&) {}},
        RefusedRow{"AnotherItem", NIM_MODIFY, [](NOTIFYICONDATA& n) { n.uID = 1; }},
        RefusedRow{"TheIcon", NIM_MODIFY, [](NOTIFYICONDATA& n) { n.uFlags = NIF_TIP | NIF_ICON; }},
        RefusedRow{"NoFlags", NIM_MODIFY, [](NOTIFYICONDATA& n) { n.uFlags = 0; }},
        RefusedRow{"WrongSize", NIM_MODIFY, [](NOTIFYICONDATA& n) { n.cbSize = 88; }},
        RefusedRow{"NoWindow", NIM_MODIFY, [](NOTIFYICONDATA& n) { n.hWnd = nullptr; }}),
    RowName{});

TEST_F(TipsTest, NoDataIsRefused) {
    EXPECT_EQ(Shell_NotifyIcon(NIM_MODIFY, nullptr), FALSE);
}

TEST_F(TipsTest, TheTipOverTheWindowFollowsEachCall) {
    HWND hWnd = makeWindow();
    ShowToolTip(hWnd, "one line");
    EXPECT_EQ(windowToolTip(hWnd), "one line");
    ShowToolTip(hWnd, "Title\nanother");
    EXPECT_EQ(windowToolTip(hWnd), "Title\nanother");
    ShowToolTip(hWnd, nullptr);
    EXPECT_EQ(windowToolTip(hWnd), "");
    ShowToolTip(hWnd, "again");
    // The tip set just before gives the empty text something to clear; after the null call above
    // it would prove nothing.
    ShowToolTip(hWnd, "");
    EXPECT_EQ(windowToolTip(hWnd), "");
}

TEST_F(TipsTest, AnIconShowsNoTipOverIt) {
    HWND hWnd = makeWindow();
    ShowWindow(hWnd, SW_MINIMIZE);
    ShowToolTip(hWnd, "one line");
    EXPECT_EQ(windowToolTip(hWnd), "");
}

TEST_F(TipsTest, AHiddenWindowShowsNoTip) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW, false);
    ShowToolTip(hWnd, "one line");
    EXPECT_EQ(windowToolTip(hWnd), "");
    // Has no result to check; the call with no window just has to return.
    ShowToolTip(nullptr, "nobody's");
}

// The event goes straight to the widget and is handled before this returns, so a message it causes
// is already waiting for next().
void movePointer(QWidget* widget, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST_F(TipsTest, PointerMovesArriveAsMouseMoveInClientCoordinates) {
    HWND hWnd = makeWindow();
    QWidget* widget = pelmar::widgetOfWindow(hWnd);
    // Qt withholds moves without a button from a widget that does not track the mouse. next()
    // would then wait for a message that never comes, so the test stops here instead.
    ASSERT_TRUE(widget->hasMouseTracking()) << "moves without a button count";
    movePointer(widget, QPointF(20, 30));
    MSG msg = next();
    EXPECT_EQ(msg.hwnd, hWnd);
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(msg.lParam), 20);
    EXPECT_EQ(HIWORD(msg.lParam), 30);
}

// The second and third moves update the waiting message and do not queue their own. It keeps its
// place ahead of WM_USER and carries 40,12, the last position.
TEST_F(TipsTest, OnlyTheLatestPointerPositionWaits) {
    HWND hWnd = makeWindow();
    QWidget* widget = pelmar::widgetOfWindow(hWnd);
    movePointer(widget, QPointF(20, 30));
    PostMessage(hWnd, WM_USER, 7, 0);
    movePointer(widget, QPointF(25, 35));
    movePointer(widget, QPointF(40, 12));
    MSG first = next();
    MSG second = next();
    EXPECT_EQ(first.message, WM_MOUSEMOVE) << "in the place of the first move";
    EXPECT_EQ(LOWORD(first.lParam), 40);
    EXPECT_EQ(HIWORD(first.lParam), 12);
    EXPECT_EQ(second.message, WM_USER);
    // Both messages have been taken, so there is no waiting move to update and a new one must be
    // queued.
    movePointer(widget, QPointF(1, 2));
    MSG third = next();
    EXPECT_EQ(third.message, WM_MOUSEMOVE) << "a move after the last was taken waits anew";
    EXPECT_EQ(LOWORD(third.lParam), 1);
}

} // namespace
