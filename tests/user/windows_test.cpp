// Classes and windows: registration, creation, destruction, show states, the
// iconic client area, enabling, and the default handling of system commands.
#include "user_fixture.h"

#include "test_rows.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QWidget>

#include <cstdint>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using WindowsTest = UserTest;

// Starts from zeros, so a call that writes nothing reads as an empty client area.
RECT clientRect(HWND hWnd) {
    RECT rc{};
    GetClientRect(hWnd, &rc);
    return rc;
}

// The first name is expected to clash, but for case, with a class registered before this body
// runs. The second call changes nothing except the name, which shows that the name caused the
// refusal.
TEST_F(WindowsTest, ClassNamesAreRegisteredOnceWithoutRegardToCase) {
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "TESTWCLASS";
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpszClassName = "otherWClass";
    EXPECT_NE(RegisterClass(&wc), 0);
}

// The zeroed WNDCLASS has a null class name, so the first call lacks just the name. The second has
// a name and lacks just the procedure.
TEST_F(WindowsTest, ClassWithoutNameOrProcedureIsRefused) {
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpszClassName = "noProcWClass";
    wc.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(nullptr), 0);
}

TEST_F(WindowsTest, WindowOfAnUnknownClassIsNotCreated) {
    EXPECT_EQ(CreateWindow("noSuchClass", "x", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                           0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

// Both seams are armed directly before the call they break. A further call must then succeed,
// which shows that the failure was used up and does not leak into later calls.
TEST_F(WindowsTest, SeamsMakeRegistrationAndCreationFail) {
    pelmar::testing::failRegisterClass();
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "seamWClass";
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_NE(RegisterClass(&wc), 0) << "only the next call fails";

    pelmar::testing::failCreateWindow();
    EXPECT_EQ(CreateWindow(className, "x", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                           nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_NE(makeWindow(), nullptr);
}

// received is deliberately not cleared after makeWindow, because the messages sent during creation
// are what is checked. WM_CREATE must already carry the handle that makeWindow returns later. The
// size checks guard the indexing that follows.
TEST_F(WindowsTest, CreationSendsCreateThenSize) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW, false);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_CREATE);
    EXPECT_EQ(received[0].hwnd, hWnd);
    ASSERT_EQ(receivedOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(receivedOf(WM_SIZE)[0].lParam, MAKELONG(400, 300)) << "the default client area";
    EXPECT_EQ(IsWindow(hWnd), TRUE);
    EXPECT_EQ(IsIconic(hWnd), FALSE);
}

// On Windows the width and height given to CreateWindow include the frame. Here 200 by 100 has to
// come back unchanged as the client area.
TEST_F(WindowsTest, ExplicitSizeIsTheClientArea) {
    HWND hWnd = CreateWindow(className, "x", WS_OVERLAPPEDWINDOW, 10, 20, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    const RECT rc = clientRect(hWnd);
    EXPECT_EQ(rc.right, 200);
    EXPECT_EQ(rc.bottom, 100);
}

// The client area follows the show state: 32 by 32 as an icon, 400 by 300 once restored, although
// the window was created minimized. Clearing received before each ShowWindow ties the single
// WM_SIZE to that one change. Its lParam holds the width in the low word and the height in the
// high word.
TEST_F(WindowsTest, MinimizedWindowHasAnIconSizedClientArea) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    EXPECT_EQ(IsIconic(hWnd), TRUE);
    RECT rc = clientRect(hWnd);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 32);
    EXPECT_EQ(rc.bottom, 32);

    received.clear();
    ShowWindow(hWnd, SW_RESTORE);
    EXPECT_EQ(IsIconic(hWnd), FALSE);
    rc = clientRect(hWnd);
    EXPECT_EQ(rc.right, 400);
    EXPECT_EQ(rc.bottom, 300);
    ASSERT_EQ(receivedOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(receivedOf(WM_SIZE)[0].wParam, 0) << "restored";
    EXPECT_EQ(receivedOf(WM_SIZE)[0].lParam, MAKELONG(400, 300));

    received.clear();
    ShowWindow(hWnd, SW_MINIMIZE);
    ASSERT_EQ(receivedOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(receivedOf(WM_SIZE)[0].wParam, 1) << "minimized";
    EXPECT_EQ(receivedOf(WM_SIZE)[0].lParam, MAKELONG(32, 32));
    EXPECT_EQ(clientRect(hWnd).right, 32);
}

// The return value tells whether the window was visible before the call, not whether the call
// worked. A window made unshown gives FALSE when shown, TRUE when hidden, and FALSE when hidden
// again. A handle that names no window also gives FALSE.
TEST_F(WindowsTest, ShowWindowReportsEarlierVisibility) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW, false);
    EXPECT_EQ(ShowWindow(hWnd, SW_SHOWNORMAL), FALSE);
    EXPECT_EQ(ShowWindow(hWnd, SW_HIDE), TRUE);
    EXPECT_EQ(ShowWindow(hWnd, SW_HIDE), FALSE);
    EXPECT_EQ(ShowWindow(reinterpret_cast<HWND>(std::uintptr_t{0x7777}), SW_SHOW), FALSE);
}

TEST_F(WindowsTest, RestoredOrResizedWindowIsErasedAtItsNextPaint) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    ShowWindow(hWnd, SW_RESTORE);
    received.clear();
    // UpdateWindow paints at once without the queue, so both messages are recorded by the time it
    // returns. The erase was left pending by the restore above.
    UpdateWindow(hWnd);
    EXPECT_EQ(receivedOf(WM_PAINT).size(), 1u);
    EXPECT_EQ(receivedOf(WM_ERASEBKGND).size(), 1u);

    // Resizing the widget directly goes past the window API, as a user dragging the frame would.
    // WM_SIZE then has to be fetched from the queue.
    pelmar::widgetOfWindow(hWnd)->resize(300, 200);
    received.clear();
    MSG msg{};
    // Dispatches before testing the message, so that WM_PAINT itself is handled, and the erase it
    // brings is recorded, before the loop ends.
    do {
        msg = next();
        DispatchMessage(&msg);
    } while (msg.message != WM_PAINT);
    ASSERT_EQ(receivedOf(WM_SIZE).size(), 1u) << "posted, as the window system resized it";
    EXPECT_EQ(receivedOf(WM_SIZE)[0].lParam, MAKELONG(300, 200));
    EXPECT_EQ(receivedOf(WM_ERASEBKGND).size(), 1u);
    EXPECT_EQ(clientRect(hWnd).right, 300);
}

// What the user is told where a minimized window cannot be seen.
constexpr const char* noTraySaid = "pelmar: this Wayland desktop has no system tray and does not "
                                   "show minimized windows; the window stays restored\n";
// Both texts are compared whole with the captured output, so a change of wording or of the final
// newline fails the rows that expect them.
constexpr const char* noWindowManagerSaid = "pelmar: no window manager runs, so a minimized "
                                            "window cannot be seen; the window stays restored\n";

// windowManager is the plain case, for which the test sets up nothing; the other two are put in
// place by a seam.
enum class Place { windowManager, wayland, noWindowManager };

struct DesktopRow {
    const char* name;
    Place desktop;
    // Read in the wayland rows alone; elsewhere its value has no effect.
    bool tray;
    bool iconic; // what the program sees
    // Not the opposite of hidden. An icon shown by the window manager belongs to a widget that is
    // visible but minimized, which makes both false.
    bool shown;  // the widget is on the screen, restored
    bool hidden; // the widget is not shown at all
    int width;   // the client area
    int height;
    const char* said; // on standard error
};

class MinimizedDesktopTest : public UserTest, public ::testing::WithParamInterface<DesktopRow> {};

// A window created minimized, then restored and minimized again: where the
// desktop can show neither its icon nor a tray icon, it stays restored.
TEST_P(MinimizedDesktopTest, MinimizedWindowIsSeenSomewhere) {
    const DesktopRow& row = GetParam();
    if (row.desktop == Place::wayland) {
        pelmar::testing::pretendWayland(row.tray);
    } else if (row.desktop == Place::noWindowManager) {
        pelmar::testing::pretendNoWindowManager();
    }
    ::testing::internal::CaptureStderr();
    // The desktop and the capture have to be in place first: the window is created minimized, so
    // where it goes, and any notice about it, is settled during this call.
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    const QWidget* widget = pelmar::widgetOfWindow(hWnd);
    // Run twice against the same row, since minimizing by window style and by system command must
    // lead to the same state. A window that stays restored in the icon's stead has a client area
    // of 160 by 120, not the icon's 32 by 32.
    const auto expectState = [&](const char* when) {
        EXPECT_EQ(IsIconic(hWnd), row.iconic ? TRUE : FALSE) << when;
        EXPECT_EQ(widget->isVisible() && !widget->isMinimized(), row.shown) << when;
        EXPECT_EQ(!widget->isVisible(), row.hidden) << when;
        const RECT rc = clientRect(hWnd);
        EXPECT_EQ(rc.right, row.width) << when;
        EXPECT_EQ(rc.bottom, row.height) << when;
    };
    expectState("created");
    // The menu offers Restore only to a window the program sees minimized.
    EXPECT_EQ(pelmar::testing::systemMenuItems(hWnd).front().grayed, !row.iconic);
    ShowWindow(hWnd, SW_RESTORE);
    EXPECT_EQ(IsIconic(hWnd), FALSE);
    EXPECT_TRUE(widget->isVisible());
    SendMessage(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    expectState("minimized again");
    // The capture spans both times the window was minimized, yet the row holds the notice once.
    // The second time must therefore add nothing.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, row.said);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, MinimizedDesktopTest,
    ::testing::Values(DesktopRow{"WindowManagerShowsTheIcon", Place::windowManager, false, true,
                                 false, false, 32, 32, ""},
                      DesktopRow{"WaylandWithTray", Place::wayland, true, true, false, true, 32, 32,
                                 ""},
                      DesktopRow{"WaylandWithoutTray", Place::wayland, false, false, true, false,
                                 160, 120, noTraySaid},
                      DesktopRow{"NoWindowManager", Place::noWindowManager, false, false, true,
                                 false, 160, 120, noWindowManagerSaid}),
    RowName());

// The window system shows a window the program believes minimized (no
// window manager keeps it iconic, or the one that did ended): the window is
// restored, the program hears so from the queue, and its menu no longer
// offers Restore. A restored window shown is left as it is.
TEST_F(UserTest, MinimizedWindowTheServerShowsIsRestored) {
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    ASSERT_EQ(IsIconic(hWnd), TRUE);
    received.clear();
    // IsIconic and the menu must reflect the change as soon as this returns, before any message is
    // dispatched. WM_SIZE is looked for after the queue has been worked through.
    pelmar::testing::pretendWindowShown(hWnd);
    EXPECT_EQ(IsIconic(hWnd), FALSE);
    EXPECT_TRUE(pelmar::testing::systemMenuItems(hWnd).front().grayed);
    // A marker posted behind whatever the change queued. Dispatching up to it handles those
    // messages without waiting for one that may not come, which the second half needs to show that
    // no WM_SIZE was posted. The marker itself is not dispatched.
    constexpr UINT done = WM_USER + 7;
    PostMessage(hWnd, done, 0, 0);
    for (MSG msg = next(); msg.message != done; msg = next()) {
        DispatchMessage(&msg);
    }
    const auto sizes = receivedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, 0u) << "restored";
    EXPECT_EQ(sizes[0].lParam, MAKELONG(400, 300));

    received.clear();
    pelmar::testing::pretendWindowShown(hWnd);
    PostMessage(hWnd, done, 0, 0);
    for (MSG msg = next(); msg.message != done; msg = next()) {
        DispatchMessage(&msg);
    }
    EXPECT_TRUE(receivedOf(WM_SIZE).empty());
}

struct TrayChangeRow {
    const char* name;
    // Also fixes the direction of the change, because the test switches the tray to the opposite
    // of this.
    bool trayAtStart;
    bool restoredByUser; // SW_RESTORE before the tray changes
    bool iconic;         // after the change
    bool hidden;
    int width;
    int height;
    int sizeNotices; // WM_SIZE the change posted
    // Covers the time from creation through the change. Without a tray at the start the notice
    // comes at creation; with one, it comes when the tray goes while the window is minimized.
    bool toldWhy;
};

class TrayChangeTest : public UserTest, public ::testing::WithParamInterface<TrayChangeRow> {};

// On Wayland a tray that comes takes in the window that was restored in the
// icon's stead, and one that goes gives the window back, restored and small.
TEST_P(TrayChangeTest, MinimizedWindowFollowsTheTray) {
    const TrayChangeRow& row = GetParam();
    pelmar::testing::pretendWayland(row.trayAtStart);
    ::testing::internal::CaptureStderr();
    HWND hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    if (row.restoredByUser) {
        ShowWindow(hWnd, SW_RESTORE);
    }
    // Drops the messages of creation and of any restoring, so that sizeNotices counts what the
    // tray change caused. The standard error capture keeps running from before creation.
    received.clear();
    pelmar::testing::pretendTrayChange(!row.trayAtStart);
    // Everything the change posted comes before this.
    constexpr UINT done = WM_USER + 7;
    PostMessage(hWnd, done, 0, 0);
    for (MSG msg = next(); msg.message != done; msg = next()) {
        DispatchMessage(&msg);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();

    const QWidget* widget = pelmar::widgetOfWindow(hWnd);
    EXPECT_EQ(IsIconic(hWnd), row.iconic ? TRUE : FALSE);
    EXPECT_EQ(!widget->isVisible(), row.hidden);
    const RECT rc = clientRect(hWnd);
    EXPECT_EQ(rc.right, row.width);
    EXPECT_EQ(rc.bottom, row.height);
    const auto sizes = receivedOf(WM_SIZE);
    ASSERT_EQ(static_cast<int>(sizes.size()), row.sizeNotices);
    // For the tray that comes, the notice has wParam 1 and 32 by 32; for the one that goes, wParam
    // 0 and 160 by 120. A window the user restored gets none and keeps its 400 by 300.
    if (!sizes.empty()) {
        EXPECT_EQ(sizes.back().wParam, row.iconic ? 1u : 0u);
        EXPECT_EQ(sizes.back().lParam, MAKELONG(row.width, row.height));
    }
    EXPECT_EQ(said, row.toldWhy ? noTraySaid : "");

    // Minimized now, the window goes where the desktop after the change
    // shows it: into the tray that came, or nowhere, staying restored.
    ::testing::internal::CaptureStderr();
    SendMessage(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ::testing::internal::GetCapturedStderr();
    // The tray is now the opposite of trayAtStart, so the window can become iconic just in the row
    // that began without one.
    EXPECT_EQ(IsIconic(hWnd), row.trayAtStart ? FALSE : TRUE) << "minimized after the change";
}

INSTANTIATE_TEST_SUITE_P(Trays, TrayChangeTest,
                         ::testing::Values(TrayChangeRow{"TrayComesForTheStandIn", false, false,
                                                         true, true, 32, 32, 1, true},
                                           TrayChangeRow{"TrayGoesFromUnderTheIcon", true, false,
                                                         false, false, 160, 120, 1, true},
                                           TrayChangeRow{"RestoredWindowStaysWhenTrayGoes", true,
                                                         true, false, false, 400, 300, 0, false}),
                         RowName());

struct CommandRow {
    const char* name;
    DWORD style;
    // The low four bits of a WM_SYSCOMMAND wParam are not part of the command and must be masked
    // off before comparing. SC_RESTORE | 2 is 0xF122, which masked with 0xFFF0 gives 0xF120,
    // SC_RESTORE again.
    WPARAM command;
    bool iconic;
    bool maximized;
};

class SystemCommandTest : public UserTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(SystemCommandTest, DefaultProcedureChangesTheState) {
    HWND hWnd = makeWindow(GetParam().style);
    // SendMessage returns after the procedure has run, so the state can be checked without working
    // through the queue.
    SendMessage(hWnd, WM_SYSCOMMAND, GetParam().command, 0);
    EXPECT_EQ(IsIconic(hWnd), GetParam().iconic ? TRUE : FALSE);
    EXPECT_EQ(pelmar::widgetOfWindow(hWnd)->isMaximized(), GetParam().maximized);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SystemCommandTest,
    ::testing::Values(
        CommandRow{"MinimizeNormal", WS_OVERLAPPEDWINDOW, SC_MINIMIZE, true, false},
        CommandRow{"MaximizeNormal", WS_OVERLAPPEDWINDOW, SC_MAXIMIZE, false, true},
        CommandRow{"RestoreIcon", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, SC_RESTORE, false, false},
        CommandRow{"MaximizeIcon", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, SC_MAXIMIZE, false, true},
        CommandRow{"RestoreWithMouseBits", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, SC_RESTORE | 2, false,
                   false}),
    RowName());

TEST_F(WindowsTest, CloseCommandClosesThenDestroys) {
    HWND hWnd = makeWindow();
    received.clear();
    SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);

    // Comparing the whole list catches a missing, extra or misplaced message. The close command
    // has to lead to WM_CLOSE, and that to destruction, all before SendMessage returns.
    std::vector<UINT> order;
    for (const Received& r : received) {
        order.push_back(r.message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(IsWindow(hWnd), FALSE);
    EXPECT_EQ(pelmar::widgetOfWindow(hWnd), nullptr);
    // Filled with ones so that a zero afterwards proves GetClientRect wrote to the rectangle even
    // though the handle is dead.
    RECT rc{1, 1, 1, 1};
    GetClientRect(hWnd, &rc);
    EXPECT_EQ(rc.right, 0) << "the client area went with the window";
}

TEST_F(WindowsTest, WindowManagersCloseButtonIsTheCloseCommand) {
    HWND hWnd = makeWindow();
    // Closing the widget must not destroy the window. It queues SC_CLOSE instead, and the window
    // lives until that message is dispatched, which leaves a program's procedure the chance to
    // refuse.
    pelmar::widgetOfWindow(hWnd)->close();
    EXPECT_EQ(IsWindow(hWnd), TRUE) << "the procedure decides";

    MSG msg = next();
    EXPECT_EQ(msg.hwnd, hWnd);
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_CLOSE);
    DispatchMessage(&msg);
    EXPECT_EQ(IsWindow(hWnd), FALSE);
}

// The message for the destroyed window was posted first, so getting the other window's message
// from next() shows that the earlier one was removed from the queue. The dead handle must also be
// refused by a second DestroyWindow and by PostMessage.
TEST_F(WindowsTest, DestroyedWindowTakesItsTimersAndMessages) {
    HWND gone = makeWindow();
    HWND stays = makeWindow();
    SetTimer(gone, 1, 10, nullptr);
    PostMessage(gone, WM_USER, 1, 0);
    PostMessage(stays, WM_USER, 2, 0);

    EXPECT_EQ(DestroyWindow(gone), TRUE);
    EXPECT_EQ(DestroyWindow(gone), FALSE);
    EXPECT_FALSE(pelmar::testing::timerArmed(gone, 1));
    MSG msg = next();
    EXPECT_EQ(msg.hwnd, stays);
    EXPECT_EQ(PostMessage(gone, WM_USER, 0, 0), FALSE);
}

// A program may keep a handle after its window is gone. The old value must stay invalid even once
// another window exists, or calls with it would reach the wrong window.
TEST_F(WindowsTest, HandlesAreNotReused) {
    HWND first = makeWindow();
    DestroyWindow(first);
    HWND second = makeWindow();
    EXPECT_NE(first, second);
    EXPECT_EQ(IsWindow(first), FALSE);
}

// The result is TRUE when the window was disabled before the call, which is easy to read the wrong
// way round. Disabling it twice must yield a single WM_ENABLE, since the second call changes
// nothing.
TEST_F(WindowsTest, EnableWindowReportsTheEarlierState) {
    HWND hWnd = makeWindow();
    EXPECT_EQ(EnableWindow(hWnd, FALSE), FALSE) << "was enabled";
    EXPECT_FALSE(pelmar::widgetOfWindow(hWnd)->isEnabled());
    EXPECT_EQ(EnableWindow(hWnd, FALSE), TRUE) << "was disabled";
    ASSERT_EQ(receivedOf(WM_ENABLE).size(), 1u);
    EXPECT_EQ(receivedOf(WM_ENABLE)[0].wParam, FALSE);
    EXPECT_EQ(EnableWindow(hWnd, TRUE), TRUE);
    EXPECT_TRUE(pelmar::widgetOfWindow(hWnd)->isEnabled());
}

TEST_F(WindowsTest, DisabledWindowIgnoresTheCloseButton) {
    HWND hWnd = makeWindow();
    EnableWindow(hWnd, FALSE);
    pelmar::widgetOfWindow(hWnd)->close();
    // WM_QUIT serves as the marker here. A close command queued by the line above would have been
    // returned by next() first.
    PostQuitMessage(0);
    MSG msg = next();
    EXPECT_EQ(msg.message, WM_QUIT) << "nothing was posted before it";
    EXPECT_EQ(IsWindow(hWnd), TRUE);
}

// A null instance asks for the system's stock resources, so a name that belongs to a program's own
// icon finds nothing.
TEST_F(WindowsTest, StockCursorAndIcon) {
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIcon(nullptr, "PELMARICON"), nullptr);
}

TEST_F(WindowsTest, WidgetAndHandleFindEachOther) {
    HWND hWnd = makeWindow();
    QWidget* widget = pelmar::widgetOfWindow(hWnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(pelmar::windowOfWidget(widget), hWnd);
    EXPECT_EQ(widget->windowTitle().toStdString(), "Test");
    EXPECT_EQ(pelmar::widgetOfWindow(nullptr), nullptr);
}

// Doubles wParam so that a result shows both that this procedure ran and that the argument
// arrived: 21 sent gives 42, 4 posted gives 8.
LRESULT adoptedProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM) {
    static_cast<void>(hWnd);
    return message == WM_USER ? static_cast<LRESULT>(wParam) * 2 : 0;
}

// The test keeps ownership of the widget, and adopting it merely adds a handle. A refused second
// adoption must leave the first handle working.
TEST_F(WindowsTest, AdoptedWidgetIsAWindowUntilItIsDeleted) {
    auto widget = std::make_unique<QWidget>();
    HWND hWnd = pelmar::adoptWidget(widget.get(), adoptedProc);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(pelmar::adoptWidget(widget.get(), adoptedProc), nullptr) << "one handle per widget";
    EXPECT_EQ(IsWindow(hWnd), TRUE);
    EXPECT_EQ(pelmar::widgetOfWindow(hWnd), widget.get());
    EXPECT_EQ(SendMessage(hWnd, WM_USER, 21, 0), 42);
    EXPECT_EQ(EnableWindow(hWnd, FALSE), FALSE);
    EXPECT_FALSE(widget->isEnabled());
    // The window is disabled by now but must still take posted messages. next() has to return this
    // one, so disabling may not leave anything queued ahead of it.
    PostMessage(hWnd, WM_USER, 4, 0);
    MSG msg = next();
    EXPECT_EQ(DispatchMessage(&msg), 8);

    // Deleting the widget, with no DestroyWindow call, must be enough to end the handle.
    widget.reset();
    EXPECT_EQ(IsWindow(hWnd), FALSE);
    EXPECT_EQ(PostMessage(hWnd, WM_USER, 0, 0), FALSE);
}

TEST_F(WindowsTest, DestroyingAnAdoptedWindowLeavesTheWidget) {
    auto widget = std::make_unique<QWidget>();
    int destroyMessages = 0;
    HWND hWnd = pelmar::adoptWidget(widget.get(), [&](HWND, UINT message, WPARAM, LPARAM) {
        // The comparison adds 1 for either message, so a full destruction brings the count to 2.
        destroyMessages += message == WM_DESTROY || message == WM_NCDESTROY;
        return LRESULT{0};
    });
    EXPECT_EQ(DestroyWindow(hWnd), TRUE);
    EXPECT_EQ(destroyMessages, 2);
    EXPECT_EQ(IsWindow(hWnd), FALSE);
    // The widget has to be alive here, and the unique_ptr deletes it afterwards. If DestroyWindow
    // deleted an adopted widget, it would be freed twice.
    EXPECT_EQ(pelmar::windowOfWidget(widget.get()), nullptr);
}

} // namespace
