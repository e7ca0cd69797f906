// The tray icon's clicks and the keys that open the system menu: what a
// click, a double click, a context request and a StatusNotifierItem's
// "activate" do to the window, the menu's labels as a tray shows them, and
// which XEmbed tray announcements the icon follows.
#include "user_fixture.h"

#include "notifier_item.h"
#include "test_rows.h"
#include "tray_clicks.h"
#include "user_testing.h"
#include "user_windows.h"
#include "x11_display.h"
#include "xembed_tray.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <string>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// ---------------------------------------------------------------------------
// The click rules alone: c a click, i the double-click interval passing,
// x the tray's context request; s, d and x the single-click, double-click and
// context actions taken.

struct ClickRow {
    const char* name;
    // One letter per step, played from left to right.
    const char* inputs;
    // The letters of the actions in the order they were taken; an empty string says that none was.
    const char* actions;
};

class TrayClicksTest : public ::testing::TestWithParam<ClickRow> {};

TEST_P(TrayClicksTest, ClicksBecomeActions) {
    std::string taken;
    // The three callbacks are told apart by position: single click, double click, context. They
    // write to taken through a reference, so taken has to be declared before clicks.
    pelmar::TrayClicks clicks(
        {[&] { taken += 's'; }, [&] { taken += 'd'; }, [&] { taken += 'x'; }});
    for (const char* input = GetParam().inputs; *input != '\0'; ++input) {
        switch (*input) {
        case 'c':
            clicks.click();
            break;
        case 'i':
            clicks.intervalPassed();
            break;
        // An x has no case of its own: a letter other than c and i counts as a context request, a
        // mistyped one included.
        default:
            clicks.contextRequest();
            break;
        }
    }
    // Compared once, after the last input, so a row fixes the order and number of the actions but
    // not the input that caused each. That takes a pair of rows: "c" gives nothing and "ci" gives
    // s, so the interval is what brings the s.
    EXPECT_EQ(taken, GetParam().actions);
}

// In "ccci" the second click completes a double click (d), the third waits as a first one would,
// and the interval turns it into s: "ds". In "cxi" the x cancels the waiting c, so the interval
// finds nothing to act on.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TrayClicksTest,
    ::testing::Values(ClickRow{"one_click_waits_for_the_interval", "c", ""},
                      ClickRow{"one_click_acts_once_the_interval_passed", "ci", "s"},
                      ClickRow{"two_clicks_are_a_double_click", "cc", "d"},
                      ClickRow{"a_double_click_is_not_also_a_single_one", "cci", "d"},
                      ClickRow{"a_third_click_starts_again", "ccci", "ds"},
                      ClickRow{"the_context_request_acts_at_once", "x", "x"},
                      ClickRow{"the_context_request_drops_a_waiting_click", "cxi", "x"},
                      ClickRow{"the_interval_alone_does_nothing", "i", ""}),
    RowName{});

// ---------------------------------------------------------------------------
// Whether a tray shows the window's icon: once the window is shown and has
// an icon to show, until it is hidden.

using TrayShownTest = UserTest;

TEST_F(TrayShownTest, TheTrayShowsTheIconOfAShownWindowOnly) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE, false);
    EXPECT_FALSE(pelmar::testing::trayShown(hWnd)) << "never shown";
    ShowWindow(hWnd, SW_SHOWMINIMIZED);
    // Paints without a message loop, which this test does not run; the check below expects the
    // first icon to be there already.
    UpdateWindow(hWnd);
    EXPECT_TRUE(pelmar::testing::trayShown(hWnd)) << "shown, with its first icon";
    ShowWindow(hWnd, SW_HIDE);
    EXPECT_FALSE(pelmar::testing::trayShown(hWnd)) << "hidden";
    // No UpdateWindow follows this time: the icon from before the hiding has to be enough.
    ShowWindow(hWnd, SW_SHOWNORMAL);
    EXPECT_TRUE(pelmar::testing::trayShown(hWnd)) << "restored, the tray keeps the icon";
}

// ---------------------------------------------------------------------------
// The same rules on a window: what each tray input does to it.

enum class Outcome { nothing, restored, menuOpened };

struct TrayRow {
    const char* name;
    bool minimized;
    // A plain function pointer, so a row can name a helper that makes several calls in a row.
    void (*input)(HWND);
    Outcome outcome;
};

class TrayWindowTest : public UserTest, public ::testing::WithParamInterface<TrayRow> {
protected:
    // Whether the next message is the restore command (and not the sentinel
    // posted after it).
    bool restorePosted(HWND hWnd) {
        // The sentinel goes to the back of the queue, behind whatever the input posted, so
        // reaching it shows that no restore was asked for, and the loop below has an end.
        PostMessage(hWnd, WM_USER, 0, 0);
        for (;;) {
            MSG msg = next();
            if (msg.message == WM_USER) {
                return false;
            }
            // Messages of other kinds are skipped. On a restore the sentinel stays in the queue,
            // so a second call in the same test would meet the old one; call this once per window.
            if (msg.message == WM_SYSCOMMAND && msg.wParam == SC_RESTORE) {
                return true;
            }
        }
    }
};

void clickOnce(HWND hWnd) {
    pelmar::testing::trayClick(hWnd);
}
// The end of the interval is reported by hand, so no row waits in real time.
void clickAndWait(HWND hWnd) {
    pelmar::testing::trayClick(hWnd);
    pelmar::testing::trayClickIntervalPassed(hWnd);
}
// No interval is reported between the two clicks, which is what makes them one double click.
void doubleClick(HWND hWnd) {
    pelmar::testing::trayClick(hWnd);
    pelmar::testing::trayClick(hWnd);
}
void contextRequest(HWND hWnd) {
    pelmar::testing::trayContextRequest(hWnd);
}
void activate(HWND hWnd) {
    pelmar::testing::trayActivate(hWnd);
}
// Disabled before the activation: the same input restores an enabled minimized window, so the
// difference between the two rows is the disabling alone.
void activateDisabled(HWND hWnd) {
    EnableWindow(hWnd, FALSE);
    pelmar::testing::trayActivate(hWnd);
}

TEST_P(TrayWindowTest, InputActsOnTheWindow) {
    const TrayRow& row = GetParam();
    HWND hWnd = makeWindow(row.minimized ? WS_OVERLAPPEDWINDOW | WS_MINIMIZE : WS_OVERLAPPEDWINDOW);
    row.input(hWnd);
    QMenu* popup = pelmar::testing::systemMenuPopup(hWnd);
    // No popup at all counts as a closed menu. The test dispatches no message between the input
    // and this look, so the menu must be open by the time the input returns.
    const bool menuOpen = popup != nullptr && popup->isVisible();
    EXPECT_EQ(menuOpen, row.outcome == Outcome::menuOpened);
    // Both checks run for every row: a restoring input must also leave the menu closed, and a
    // menu-opening one must not post a restore.
    EXPECT_EQ(restorePosted(hWnd), row.outcome == Outcome::restored);
}

// Outcome::nothing speaks of the menu and the restore command only, so a window that is merely
// raised counts as nothing here.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TrayWindowTest,
    ::testing::Values(
        TrayRow{"click_opens_nothing_before_the_interval", true, clickOnce, Outcome::nothing},
        TrayRow{"click_opens_the_menu_after_the_interval", true, clickAndWait, Outcome::menuOpened},
        TrayRow{"double_click_restores_a_minimized_window", true, doubleClick, Outcome::restored},
        TrayRow{"double_click_on_a_restored_window_raises_it", false, doubleClick,
                Outcome::nothing},
        TrayRow{"context_request_opens_the_menu", true, contextRequest, Outcome::menuOpened},
        TrayRow{"activate_restores_a_minimized_window", true, activate, Outcome::restored},
        TrayRow{"activate_on_a_restored_window_opens_the_menu", false, activate,
                Outcome::menuOpened},
        TrayRow{"a_disabled_window_ignores_the_tray", true, activateDisabled, Outcome::nothing}),
    RowName{});

// ---------------------------------------------------------------------------
// Keys in the window that open the system menu.

struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opensMenu;
};

class MenuKeyTest : public UserTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(MenuKeyTest, KeyAsksForTheSystemMenuOrNot) {
    const KeyRow& row = GetParam();
    HWND hWnd = makeWindow();
    QTest::keyClick(pelmar::widgetOfWindow(hWnd), row.key, row.modifiers);
    // Gives next() something to return even when the key posts nothing. If the sentinel comes out
    // first, the key asked for no menu.
    PostMessage(hWnd, WM_USER, 0, 0);
    MSG msg = next();
    if (!row.opensMenu) {
        EXPECT_EQ(msg.message, WM_USER);
        return;
    }
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_KEYMENU);
    // The key only posts the command; the menu opens when the window handles it, so the popup is
    // looked up after this dispatch.
    DispatchMessage(&msg);
    QMenu* popup = pelmar::testing::systemMenuPopup(hWnd);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // At the window's top-left corner.
    EXPECT_EQ(popup->pos(), pelmar::widgetOfWindow(hWnd)->mapToGlobal(QPoint(0, 0)));
}

// Modifiers count both ways: F10 needs Shift, yet Shift with Ctrl must not open the menu, so a
// test for Shift being among the pressed modifiers would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    ::testing::Values(KeyRow{"alt_space", Qt::Key_Space, Qt::AltModifier, true},
                      KeyRow{"menu_key", Qt::Key_Menu, Qt::NoModifier, true},
                      KeyRow{"shift_f10", Qt::Key_F10, Qt::ShiftModifier, true},
                      KeyRow{"f10_alone", Qt::Key_F10, Qt::NoModifier, false},
                      KeyRow{"ctrl_shift_f10", Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier,
                             false},
                      KeyRow{"space_alone", Qt::Key_Space, Qt::NoModifier, false}),
    RowName{});

// ---------------------------------------------------------------------------
// Menu texts as a dbusmenu label.

struct LabelRow {
    const char* name;
    const char* text;
    const char* label;
};

class MenuLabelTest : public ::testing::TestWithParam<LabelRow> {};

TEST_P(MenuLabelTest, MnemonicMarkerBecomesAnUnderscore) {
    // Both conversions use UTF-8, so a row may hold text beyond ASCII.
    EXPECT_EQ(pelmar::menuLabel(QString::fromUtf8(GetParam().text)).toStdString(),
              GetParam().label);
}

// As the underscore becomes the marker, one that belongs to the text has to be doubled: "a_b"
// gives "a__b". A doubled ampersand is a literal one and marks nothing: "R&&D" gives "R&D".
INSTANTIATE_TEST_SUITE_P(Texts, MenuLabelTest,
                         ::testing::Values(LabelRow{"mnemonic", "&Restore", "_Restore"},
                                           LabelRow{"mnemonic_inside", "Mi&nimize", "Mi_nimize"},
                                           LabelRow{"no_mnemonic", "Setup...", "Setup..."},
                                           LabelRow{"underscore_kept", "a_b", "a__b"},
                                           LabelRow{"doubled_ampersand", "R&&D", "R&D"}),
                         RowName{});

// ---------------------------------------------------------------------------
// XEmbed tray announcements: a MANAGER message names a window, the server
// says who owns the tray selection. This process's windows are made from
// ids 0x800000 to 0x9fffff (base and mask of its connection).

constexpr std::uint32_t ourBase = 0x800000;
// The bits that vary among this connection's ids; the bits above them equal the base. So 0x80000f
// without its mask bits is 0x800000, ours, while 0x600005 leaves 0x600000, another client's.
constexpr std::uint32_t ourMask = 0x1fffff;
constexpr std::uint32_t ourWindow = 0x80000f;
constexpr std::uint32_t trayWindow = 0x600005;
// Lies in the same id range as trayWindow, so only comparing it with the owner can tell the two
// apart.
constexpr std::uint32_t otherWindow = 0x600009;
constexpr std::uint32_t rootWindow = 0x3c9;

struct AnnouncementRow {
    const char* name;
    std::uint32_t named;
    // What the server answers for the selection; 0 is X's "no window", given when nobody owns it.
    std::uint32_t owner;
    bool followed;
};

class TrayAnnouncementTest : public ::testing::TestWithParam<AnnouncementRow> {};

// To be followed, the named window must be the owner, must not be 0 and must not be one of this
// process's own.
TEST_P(TrayAnnouncementTest, OnlyTheSelectionsOwnerIsATray) {
    const AnnouncementRow& row = GetParam();
    EXPECT_EQ(pelmar::isTrayManager(row.named, row.owner, pelmar::X11ClientIds{ourBase, ourMask}),
              row.followed);
}

// With no window named and no owner both ids are 0, so equality alone would accept them. The last
// two rows mark the edges of our range: 0x800000 is still ours, and 0x800000 + 0x1fffff + 1 =
// 0xa00000 is the first id that is not.
INSTANTIATE_TEST_SUITE_P(
    Announcements, TrayAnnouncementTest,
    ::testing::Values(AnnouncementRow{"the_owner_announcing_itself", trayWindow, trayWindow, true},
                      AnnouncementRow{"another_window_while_a_tray_owns", otherWindow, trayWindow,
                                      false},
                      AnnouncementRow{"the_root_while_a_tray_owns", rootWindow, trayWindow, false},
                      AnnouncementRow{"no_window_while_a_tray_owns", 0, trayWindow, false},
                      AnnouncementRow{"no_window_while_none_owns", 0, 0, false},
                      AnnouncementRow{"a_tray_that_no_longer_owns", trayWindow, 0, false},
                      AnnouncementRow{"our_window_made_the_owner", ourWindow, ourWindow, false},
                      AnnouncementRow{"our_first_id_made_the_owner", ourBase, ourBase, false},
                      AnnouncementRow{"a_window_just_past_our_ids", ourBase + ourMask + 1,
                                      ourBase + ourMask + 1, true}),
    RowName{});

} // namespace
