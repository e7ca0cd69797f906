// The system menu: its items and their greying, the popup, and a choice
// arriving as WM_SYSCOMMAND.
#include "user_fixture.h"

#include "test_rows.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::SystemMenuItem;

class MenuTest : public UserTest {
protected:
    // Appends three items after the standard ones, which gives ten in all with Setup... last. The
    // checks are EXPECT because GoogleTest's ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    HWND makeMenuWindow(DWORD style) {
        HWND hWnd = makeWindow(style);
        HMENU hMenu = GetSystemMenu(hWnd, FALSE);
        EXPECT_NE(hMenu, nullptr);
        EXPECT_EQ(AppendMenu(hMenu, MF_SEPARATOR, 0, nullptr), TRUE);
        EXPECT_EQ(AppendMenu(hMenu, MF_STRING, 100, "About Pelmar"), TRUE);
        EXPECT_EQ(AppendMenu(hMenu, MF_STRING, 101, "Setup..."), TRUE);
        return hWnd;
    }

    // Dispatches until the system menu's popup is open.
    QMenu* dispatchUntilPopup(HWND hWnd) {
        // Dispatches one message a round and stops as soon as the popup exists. The limit of 20
        // rounds turns a popup that does not open into a null result instead of an endless loop.
        for (int i = 0; i < 20 && pelmar::testing::systemMenuPopup(hWnd) == nullptr; ++i) {
            PostMessage(nullptr, WM_NULL, 0, 0); // so that GetMessage never waits
            MSG msg = next();
            DispatchMessage(&msg);
        }
        return pelmar::testing::systemMenuPopup(hWnd);
    }

    // The text must match exactly, with the & of the access key, as in "&Close". Gives null when
    // no action has it.
    QAction* actionNamed(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
};

// Writes a separator as "-", so one comparison covers the texts, their order and where the
// separators stand.
std::vector<std::string> texts(const std::vector<SystemMenuItem>& items) {
    std::vector<std::string> all;
    for (const SystemMenuItem& item : items) {
        all.push_back(item.separator ? "-" : item.text);
    }
    return all;
}

TEST_F(MenuTest, StandardItemsThenTheAppendedOnes) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    const auto items = pelmar::testing::systemMenuItems(hWnd);
    EXPECT_EQ(texts(items),
              (std::vector<std::string>{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-",
                                        "&Close", "-", "About Pelmar", "Setup..."}));
    // Must stop the test on a wrong size, because the lines below index up to 9.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].id, SC_RESTORE);
    // Index 6, not 5: the separator before Close takes a place of its own.
    EXPECT_EQ(items[6].id, SC_CLOSE);
    EXPECT_EQ(items[8].id, 100);
    EXPECT_EQ(items[9].id, 101);
}

struct GreyRow {
    const char* name;
    DWORD style;
    INT show;
    std::vector<bool> grayed; // Restore, Move, Size, Minimize, Maximize, Close, About
};

class MenuGreyingTest : public MenuTest, public ::testing::WithParamInterface<GreyRow> {};

TEST_P(MenuGreyingTest, StandardItemsGreyedWhereTheyDoNotApply) {
    HWND hWnd = makeMenuWindow(GetParam().style);
    // The state is set after the menu has been built and the items are read after that, so the
    // greying has to follow the window's present state.
    ShowWindow(hWnd, GetParam().show);
    std::vector<bool> grayed;
    for (const SystemMenuItem& item : pelmar::testing::systemMenuItems(hWnd)) {
        // Of the ten items this leaves out two separators and Setup... (101), which gives the
        // seven values a row lists. About stays in to show that an appended item is not greyed by
        // the window's state.
        if (!item.separator && item.id != 101) {
            grayed.push_back(item.grayed);
        }
    }
    EXPECT_EQ(grayed, GetParam().grayed);
}

// WS_OVERLAPPEDWINDOW brings the sizing border and both boxes. FixedFrame has none of them, so
// Size, Minimize and Maximize are grey while Move still works. Restore is grey in the two rows
// with the window in its normal state, and Close is available in all four.
INSTANTIATE_TEST_SUITE_P(States, MenuGreyingTest,
                         ::testing::Values(GreyRow{"Normal",
                                                   WS_OVERLAPPEDWINDOW,
                                                   SW_SHOWNORMAL,
                                                   {true, false, false, false, false, false,
                                                    false}},
                                           GreyRow{"Minimized",
                                                   WS_OVERLAPPEDWINDOW,
                                                   SW_MINIMIZE,
                                                   {false, true, true, true, false, false, false}},
                                           GreyRow{"Maximized",
                                                   WS_OVERLAPPEDWINDOW,
                                                   SW_SHOWMAXIMIZED,
                                                   {false, true, true, false, true, false, false}},
                                           GreyRow{"FixedFrame",
                                                   WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                                   SW_SHOWNORMAL,
                                                   {true, false, true, true, true, false, false}}),
                         RowName());

TEST_F(MenuTest, AppendedItemCanBeGreyed) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    AppendMenu(GetSystemMenu(hWnd, FALSE), MF_STRING | MF_GRAYED, 102, "Later");
    // Relies on an appended item going to the end: back() is the one just added.
    EXPECT_TRUE(pelmar::testing::systemMenuItems(hWnd).back().grayed);
}

// CheckMenuItem on the menu of makeMenuWindow (standard items at positions 0
// to 6, the separator at 7, About at 8 and Setup... at 9): each row checks
// or unchecks one item and gives what it says it was.
struct CheckRow {
    const char* name;
    UINT item;
    UINT flags;
    BOOL before;           // CheckMenuItem's result
    std::vector<bool> now; // About, Setup... checked afterwards
};

class MenuCheckTest : public MenuTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(MenuCheckTest, MarksTheItemAndSaysWhatItWas) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    HMENU hMenu = GetSystemMenu(hWnd, FALSE);
    // Every row starts from About checked and Setup... unchecked. That gives the unchecking rows a
    // mark to clear and lets the failing rows show that {true, false} was left alone. The result
    // also shows that an appended item starts unchecked.
    ASSERT_EQ(CheckMenuItem(hMenu, 100, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(hMenu, GetParam().item, GetParam().flags), GetParam().before);
    std::vector<bool> now;
    for (const SystemMenuItem& item : pelmar::testing::systemMenuItems(hWnd)) {
        // Picks the two appended items by identifier, in menu order, so now[0] is About and now[1]
        // is Setup....
        if (item.id == 100 || item.id == 101) {
            now.push_back(item.checked);
        }
    }
    EXPECT_EQ(now, GetParam().now);
}

// With MF_BYPOSITION the item is an index from 0, so 9 is Setup... and 8 is About, while 10 is one
// past the end. Without it the item is an identifier: MF_BYCOMMAND is 0, so a bare MF_CHECKED with
// 100 means About. The result -1 marks a failure, since MF_UNCHECKED is 0 and is a valid answer.
INSTANTIATE_TEST_SUITE_P(
    Items, MenuCheckTest,
    ::testing::Values(
        CheckRow{"CheckedByCommand", 101, MF_BYCOMMAND | MF_CHECKED, MF_UNCHECKED, {true, true}},
        CheckRow{
            "UncheckedByCommand", 100, MF_BYCOMMAND | MF_UNCHECKED, MF_CHECKED, {false, false}},
        CheckRow{"CheckedAgainStaysChecked", 100, MF_CHECKED, MF_CHECKED, {true, false}},
        CheckRow{"CheckedByPosition", 9, MF_BYPOSITION | MF_CHECKED, MF_UNCHECKED, {true, true}},
        CheckRow{
            "UncheckedByPosition", 8, MF_BYPOSITION | MF_UNCHECKED, MF_CHECKED, {false, false}},
        CheckRow{"NoSuchCommand", 555, MF_BYCOMMAND | MF_CHECKED, -1, {true, false}},
        CheckRow{"AStandardItemIsNotMarked", 0, MF_BYPOSITION | MF_CHECKED, -1, {true, false}},
        CheckRow{"TheSeparatorIsNotMarked", 7, MF_BYPOSITION | MF_CHECKED, -1, {true, false}},
        CheckRow{"NoSuchPosition", 10, MF_BYPOSITION | MF_CHECKED, -1, {true, false}}),
    RowName());

TEST_F(MenuTest, CheckMenuItemOnAMenuThatIsNotThereFails) {
    // The answer has to be -1 and not 0, which would read as an item that was unchecked.
    EXPECT_EQ(CheckMenuItem(reinterpret_cast<HMENU>(std::uintptr_t{0x7777}), 100, MF_CHECKED), -1);
}

TEST_F(MenuTest, ACheckedItemShowsItsMarkInThePopup) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    CheckMenuItem(GetSystemMenu(hWnd, FALSE), 101, MF_CHECKED);
    // SendMessage runs the window procedure before it returns, so the popup can be looked up on
    // the next line without dispatching anything.
    SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    QMenu* popup = pelmar::testing::systemMenuPopup(hWnd);
    ASSERT_NE(popup, nullptr);
    QAction* setup = actionNamed(popup, QStringLiteral("Setup..."));
    QAction* about = actionNamed(popup, QStringLiteral("About Pelmar"));
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(setup->isChecked());
    // Tests isCheckable and not isChecked: a checkable action that is off could still be drawn
    // with an empty box.
    EXPECT_FALSE(about->isCheckable()) << "an unchecked item shows no box";
}

// Three separate grounds for refusal: a kind of item that is not supported, a string item without
// its string, and a handle that is no menu.
TEST_F(MenuTest, UnsupportedItemsAreRefused) {
    HWND hWnd = makeWindow();
    HMENU hMenu = GetSystemMenu(hWnd, FALSE);
    EXPECT_EQ(AppendMenu(hMenu, 0x0010 /* a pop-up */, 5, "Sub"), FALSE);
    EXPECT_EQ(AppendMenu(hMenu, MF_STRING, 5, nullptr), FALSE);
    EXPECT_EQ(AppendMenu(reinterpret_cast<HMENU>(std::uintptr_t{0x7777}), MF_STRING, 5, "x"),
              FALSE);
}

TEST_F(MenuTest, RevertForgetsTheAppendedItems) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    // With TRUE the call resets the menu and returns null, so a handle has to be asked for again
    // with FALSE.
    EXPECT_EQ(GetSystemMenu(hWnd, TRUE), nullptr);
    // Ten items go back to the seven standard ones; the appended separator goes along with the two
    // texts.
    EXPECT_EQ(pelmar::testing::systemMenuItems(hWnd).size(), 7u);
}

TEST_F(MenuTest, WindowWithoutSystemMenuHasNone) {
    // The style has a caption but no WS_SYSMENU, and that flag is what gives a window its system
    // menu.
    HWND hWnd = makeWindow(WS_OVERLAPPED | WS_CAPTION);
    EXPECT_EQ(GetSystemMenu(hWnd, FALSE), nullptr);
}

TEST_F(MenuTest, RightClickOpensTheMenuAndAChoiceArrivesAsSystemCommand) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    QWidget* widget = pelmar::widgetOfWindow(hWnd);
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
    // A simulated click has to travel through the message queue, so messages must be dispatched
    // before the popup appears. The tests that send SC_KEYMENU directly do not need this.
    QMenu* popup = dispatchUntilPopup(hWnd);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->actions().size(), 10);
    EXPECT_FALSE(actionNamed(popup, "&Restore")->isEnabled());

    // Cleared so that the count at the end concerns this choice alone and not a system command
    // from opening the menu.
    received.clear();
    actionNamed(popup, "Setup...")->trigger();
    MSG msg{};
    // The body runs before the condition is tested, so the WM_SYSCOMMAND that ends the loop has
    // itself been dispatched and is already in received. Other messages on the way are dispatched
    // too.
    do {
        msg = next();
        DispatchMessage(&msg);
    } while (msg.message != WM_SYSCOMMAND);
    EXPECT_EQ(msg.hwnd, hWnd);
    EXPECT_EQ(msg.wParam, 101);
    ASSERT_EQ(receivedOf(WM_SYSCOMMAND).size(), 1u) << "posted to the window procedure";
}

TEST_F(MenuTest, AltSpaceOpensTheMenu) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    QWidget* widget = pelmar::widgetOfWindow(hWnd);
    QTest::keyClick(widget, Qt::Key_Space, Qt::AltModifier);
    // The key press alone opens nothing. It leaves a WM_SYSCOMMAND as the next message, and the
    // popup comes once that is dispatched.
    MSG msg = next();
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_KEYMENU);
    DispatchMessage(&msg);
    QMenu* popup = pelmar::testing::systemMenuPopup(hWnd);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(MenuTest, ChoosingCloseEndsTheWindow) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    QMenu* popup = pelmar::testing::systemMenuPopup(hWnd);
    ASSERT_NE(popup, nullptr);
    // Triggering the action only posts SC_CLOSE. The window ends when the message is dispatched,
    // so IsWindow is asked after that.
    actionNamed(popup, "&Close")->trigger();
    MSG msg = next();
    EXPECT_EQ(msg.wParam, SC_CLOSE);
    DispatchMessage(&msg);
    EXPECT_EQ(IsWindow(hWnd), FALSE);
}

TEST_F(MenuTest, AltWithALetterOpensNothingWithoutAMenuBar) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    // Same command as the one that opens the menu elsewhere, with 'x' in place of VK_SPACE, so the
    // character alone makes the difference.
    SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, 'x');
    EXPECT_EQ(pelmar::testing::systemMenuPopup(hWnd), nullptr);
}

TEST_F(MenuTest, DisabledWindowOpensNoMenu) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    // Disabled before the command is sent: this covers opening a menu, while a later test covers
    // one that is already open.
    EnableWindow(hWnd, FALSE);
    SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    EXPECT_EQ(pelmar::testing::systemMenuPopup(hWnd), nullptr);
}

// ---------------------------------------------------------------------------
// Input that still waits for a window when it is disabled (a modal dialog
// opens over it) is dropped; what the program posted itself is not.

struct WaitingRow {
    const char* name;
    void (*input)(HWND);
    bool dropped;
};

class WaitingInputTest : public MenuTest, public ::testing::WithParamInterface<WaitingRow> {
protected:
    // Whether a message of the kind the input makes reaches the window
    // before the sentinel posted after it.
    bool inputArrives(HWND hWnd) {
        // Posted after the input, so it comes out behind any input message still in the queue.
        // Meeting it first means the input was dropped, and it also keeps the loop below from
        // waiting without end.
        PostMessage(hWnd, WM_USER, 0, 0);
        for (;;) {
            MSG msg = next();
            if (msg.message == WM_USER) {
                return false;
            }
            // A choice and the program's own post both show up as WM_SYSCOMMAND, a right click as
            // WM_RBUTTONUP. Messages are only read here and not dispatched, so the input is seen
            // without being acted on.
            if (msg.message == WM_SYSCOMMAND || msg.message == WM_RBUTTONUP) {
                return true;
            }
        }
    }
};

// Opens the menu and finds an action in it. A popup that did not open counts as an empty list, so
// the result is null both then and when no action has the text.
QAction* popupAction(HWND hWnd, const QString& text) {
    SendMessage(hWnd, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    QMenu* popup = pelmar::testing::systemMenuPopup(hWnd);
    for (QAction* action : popup != nullptr ? popup->actions() : QList<QAction*>{}) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Leaves the choice waiting in the queue; nothing is dispatched here, which is the state the
// disabling has to deal with.
void chooseSetup(HWND hWnd) {
    popupAction(hWnd, "Setup...")->trigger();
}
void pressTheMenuKey(HWND hWnd) {
    QTest::keyClick(pelmar::widgetOfWindow(hWnd), Qt::Key_Menu);
}
void rightClick(HWND hWnd) {
    QTest::mouseClick(pelmar::widgetOfWindow(hWnd), Qt::RightButton, Qt::NoModifier,
                      QPoint(20, 30));
}
// The window is minimized first so that it has an icon to click, and two clicks in a row make the
// double click.
void doubleClickTheTrayIcon(HWND hWnd) {
    ShowWindow(hWnd, SW_MINIMIZE);
    pelmar::testing::trayClick(hWnd);
    pelmar::testing::trayClick(hWnd);
}
// Posts the same message and identifier that choosing Setup... gives. Only its origin differs, so
// dropping by message kind alone would fail this row.
void programPostsSetup(HWND hWnd) {
    PostMessage(hWnd, WM_SYSCOMMAND, 101, 0);
}

TEST_P(WaitingInputTest, IsDroppedWhenTheWindowIsDisabled) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    GetParam().input(hWnd);
    // Has to come between the input and the check: the message must already be waiting when the
    // window is disabled.
    EnableWindow(hWnd, FALSE);
    EXPECT_EQ(inputArrives(hWnd), !GetParam().dropped);
}

// The first four rows are input from the user and must vanish. The last is the counterpart that
// must survive, so discarding the whole queue would not pass.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WaitingInputTest,
    ::testing::Values(WaitingRow{"menu_choice", chooseSetup, true},
                      WaitingRow{"menu_key", pressTheMenuKey, true},
                      WaitingRow{"right_click", rightClick, true},
                      WaitingRow{"tray_double_click", doubleClickTheTrayIcon, true},
                      WaitingRow{"posted_by_the_program", programPostsSetup, false}),
    RowName{});

TEST_F(MenuTest, DisablingTheWindowClosesItsMenuAndItsChoicesDoNothing) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    QAction* close = popupAction(hWnd, "&Close");
    ASSERT_NE(close, nullptr);
    EnableWindow(hWnd, FALSE);
    // The popup can still be looked up after closing. It is hidden and not gone, so the action
    // kept from it may be triggered below.
    EXPECT_FALSE(pelmar::testing::systemMenuPopup(hWnd)->isVisible());
    close->trigger();
    PostMessage(hWnd, WM_USER, 0, 0);
    // The triggered Close would have been posted ahead of the sentinel, so reading WM_USER first
    // shows that no choice was posted.
    EXPECT_EQ(next().message, WM_USER) << "the choice reached the window";
}

TEST_F(MenuTest, TheSameChoiceTwiceBeforeItIsTakenIsOneChoice) {
    HWND hWnd = makeMenuWindow(WS_OVERLAPPEDWINDOW);
    QAction* setup = popupAction(hWnd, "Setup...");
    ASSERT_NE(setup, nullptr);
    // Both triggers happen before any message is read. The sentinel right behind the single 101
    // shows that the second one added nothing.
    setup->trigger();
    setup->trigger();
    PostMessage(hWnd, WM_USER, 0, 0);
    EXPECT_EQ(next().wParam, 101);
    EXPECT_EQ(next().message, WM_USER);
}

} // namespace
