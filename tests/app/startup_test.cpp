// Start-up: the entry function, the class and the window as the program
// makes them, its failures, a second instance, and the show state ignored.
#include "program_fixture.h"

#include "dialogs.h"
#include "module.h"
#include "settings.h"
#include "test_rows.h"
#include "user_module.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QWidget>

#include <cstring>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using StartupTest = ProgramTest;

// Drives start-up in two ways and checks the state it leaves in hInst, the status brushes, the
// window, its timer, the system menu and the profile text. Some tests call WinMain itself, which
// holds the thread until its window is gone, so a forced failure or a scheduled close has to be
// arranged before the call. The others take a live window from startFirstInstance and inspect it
// or send it commands. Profile text has to be written before that start for the settings to pick
// it up.
char noArguments[] = "";

TEST_F(StartupTest, FailedRegistrationEndsAtOnce) {
    pelmar::testing::failRegisterClass();
    EXPECT_EQ(WinMain(pelmar::instanceHandle(), NULL, noArguments, SW_SHOWNORMAL), 0);
    // hInst separates the two failures: it is still null when registration fails, but already set
    // when window creation fails.
    EXPECT_EQ(hInst, nullptr) << "no window was attempted";
    EXPECT_EQ(programWindow(), nullptr);
}

TEST_F(StartupTest, FailedWindowCreationEndsAtOnce) {
    pelmar::testing::failCreateWindow();
    EXPECT_EQ(WinMain(pelmar::instanceHandle(), NULL, noArguments, SW_SHOWNORMAL), 0);
    EXPECT_EQ(hInst, pelmar::instanceHandle());
    // The brushes come after the window, so a null brush shows that start-up stopped at the failed
    // creation.
    EXPECT_EQ(redBrush, nullptr) << "nothing after the window was made";
    EXPECT_EQ(programWindow(), nullptr);
}

TEST_F(StartupTest, FirstInstanceRunsUntilClosedAndReturnsZero) {
    closeAfterNotices(2);
    EXPECT_EQ(WinMain(pelmar::instanceHandle(), NULL, noArguments, SW_SHOWNORMAL), 0);
    EXPECT_EQ(pelmar::testing::registerClassCalls(), 1);
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(IsWindow(programWindow()), FALSE);
}

TEST_F(StartupTest, SecondInstanceRegistersNothingAndRuns) {
    // The test plays the first instance by registering the class itself. The call count is taken
    // afterwards, so the later comparison covers WinMain alone.
    ASSERT_NE(RegisterMainClass(pelmar::instanceHandle()), 0) << "the first instance's class";
    const int callsBefore = pelmar::testing::registerClassCalls();
    // A non-null previous instance is how WinMain learns that another copy is running. The value
    // serves only as a mark here.
    HINSTANCE previous = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x0200});
    closeAfterNotices(2);

    EXPECT_EQ(WinMain(pelmar::instanceHandle(), previous, noArguments, SW_SHOWNORMAL), 0);

    EXPECT_EQ(pelmar::testing::registerClassCalls(), callsBefore);
    EXPECT_EQ(notices.size(), 2u) << "it ran its own window and timer";
}

TEST_F(StartupTest, ClassIsRegisteredOnceOnly) {
    EXPECT_NE(RegisterMainClass(pelmar::instanceHandle()), 0);
    // The class name is already taken, so the second registration returns 0.
    EXPECT_EQ(RegisterMainClass(pelmar::instanceHandle()), 0);
}

struct ShowRow {
    const char* name;
    INT nCmdShow;
};

class ShowStateTest : public ProgramTest, public ::testing::WithParamInterface<ShowRow> {};

TEST_P(ShowStateTest, WindowComesUpMinimizedWhateverTheShowState) {
    BOOL iconicAtFirstTick = FALSE;
    RECT rc{};
    bool visible = false;
    // The state is captured inside the callback because the window no longer exists once WinMain
    // returns and the expectations run.
    pelmar::testing::watchDefWindowProc([&](HWND hWnd, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND && wParam == TICK_NOTICE) {
            iconicAtFirstTick = IsIconic(hWnd);
            GetClientRect(hWnd, &rc);
            visible = pelmar::widgetOfWindow(hWnd)->isVisible() ||
                      pelmar::widgetOfWindow(hWnd)->isMinimized();
            // Posted rather than sent, so the tick message finishes before the window closes.
            // Without the close WinMain would not return.
            PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    });
    EXPECT_EQ(WinMain(pelmar::instanceHandle(), NULL, noArguments, GetParam().nCmdShow), 0);
    EXPECT_EQ(iconicAtFirstTick, TRUE);
    EXPECT_EQ(rc.right, 32);
    EXPECT_EQ(rc.bottom, 32);
    EXPECT_TRUE(visible);
}

// None of the five states asks for a minimized window, so passing any of them on to the window
// would fail the test.
INSTANTIATE_TEST_SUITE_P(ShowStates, ShowStateTest,
                         ::testing::Values(ShowRow{"Normal", SW_SHOWNORMAL},
                                           ShowRow{"Maximized", SW_SHOWMAXIMIZED},
                                           ShowRow{"Show", SW_SHOW}, ShowRow{"Hide", SW_HIDE},
                                           ShowRow{"NoActivate", SW_SHOWNOACTIVATE}),
                         RowName());

TEST_F(StartupTest, WindowAsTheProgramMakesIt) {
    HWND hWnd = startFirstInstance();
    QWidget* widget = pelmar::widgetOfWindow(hWnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle().toStdString(), "Pelmar Graph");
    EXPECT_EQ(IsIconic(hWnd), TRUE);
    EXPECT_EQ(hInst, pelmar::instanceHandle());
    EXPECT_NE(redBrush, nullptr);
    EXPECT_NE(greenBrush, nullptr);
    EXPECT_NE(yellowBrush, nullptr);
    EXPECT_EQ(Settings.sampleRate, 1000) << "the settings were loaded";
    EXPECT_TRUE(pelmar::testing::timerArmed(hWnd, SAMPLE_TIMER));
}

TEST_F(StartupTest, SystemMenuHasTheProgramsCommands) {
    HWND hWnd = startFirstInstance();
    const auto items = pelmar::testing::systemMenuItems(hWnd);
    // Seven entries come first, then the separator at index 7 and the three commands at 8 to 10: 7
    // + 1 + 3 = 11. The assertion also guards the indexing below.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_TRUE(items[7].separator);
    EXPECT_EQ(items[8].id, IDM_ABOUT);
    EXPECT_EQ(items[8].text, "About Pelmar");
    EXPECT_FALSE(items[8].grayed);
    EXPECT_EQ(items[9].id, IDM_SETUP);
    EXPECT_EQ(items[9].text, "Setup...");
    EXPECT_EQ(items[10].id, IDM_ALERT);
    EXPECT_EQ(items[10].text, "Alert When &Red");
    EXPECT_FALSE(items[10].checked) << "off without the key";
}

TEST_F(StartupTest, AlertWhenRedInTheProfileIsChecked) {
    folder.write("[PelmarGraph]\nAlertWhenRed=1\n");
    HWND hWnd = startFirstInstance();
    const auto items = pelmar::testing::systemMenuItems(hWnd);
    ASSERT_EQ(items.size(), 11u);
    EXPECT_TRUE(items[10].checked);
}

TEST_F(StartupTest, ChoosingAlertWhenRedTogglesItsMarkAndStoresItsKey) {
    // The comment line, the foreign section and SampleRate are there to show that storing one key
    // leaves the rest of the text as it was.
    folder.write("; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\n");
    HWND hWnd = startFirstInstance();
    // SendMessage returns only after the window has handled the command, so the menu and the file
    // can be read at once.
    SendMessage(hWnd, WM_SYSCOMMAND, IDM_ALERT, 0);
    EXPECT_TRUE(pelmar::testing::systemMenuItems(hWnd).back().checked);
    EXPECT_EQ(folder.text(),
              "; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\nAlertWhenRed=1\n");
    // The second toggle rewrites the key in place as 0 instead of removing it or adding another
    // line.
    SendMessage(hWnd, WM_SYSCOMMAND, IDM_ALERT, 0);
    EXPECT_FALSE(pelmar::testing::systemMenuItems(hWnd).back().checked);
    EXPECT_EQ(folder.text(),
              "; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\nAlertWhenRed=0\n");
    EXPECT_EQ(Settings.sampleRate, 500) << "the other settings stay";
}

TEST_F(StartupTest, ModuleDefinitionIsOneThePlatformRuns) {
    EXPECT_FALSE(pelmar::moduleDefinitionFault(ModuleDefinition).has_value());
    EXPECT_STREQ(ModuleDefinition.lpszName, "PELMAR");
    EXPECT_EQ(ModuleDefinition.wHeapSize, 1024);
    EXPECT_EQ(ModuleDefinition.wStackSize, 5120);
    EXPECT_EQ(ModuleDefinition.fMultipleData, TRUE);
    EXPECT_EQ(ModuleDefinition.wExpWinVer, 0x0300);
    // Stops the test before the three entries are indexed if the count differs.
    ASSERT_EQ(ModuleDefinition.cExports, 3);
    const MODULEEXPORT* exports = ModuleDefinition.lpExports;
    EXPECT_STREQ(exports[0].lpszName, "MAINWNDPROC");
    EXPECT_EQ(exports[0].wOrdinal, 1);
    EXPECT_EQ(exports[0].lpfnProc, (EXPORTPROC)MAINWNDPROC);
    EXPECT_STREQ(exports[1].lpszName, "ABOUT");
    EXPECT_EQ(exports[1].wOrdinal, 2);
    EXPECT_EQ(exports[1].lpfnProc, (EXPORTPROC)ABOUT);
    EXPECT_STREQ(exports[2].lpszName, "SETUP");
    EXPECT_EQ(exports[2].wOrdinal, 3);
    EXPECT_EQ(exports[2].lpfnProc, (EXPORTPROC)SETUP);
}

TEST_F(StartupTest, LoadedModuleLetsTheMainClassRegister) {
    // An empty result means the module loaded. Registration is tried only after that, and the
    // unload at the end keeps the module from staying loaded after the test.
    ASSERT_FALSE(pelmar::loadModule(ModuleDefinition).has_value());
    EXPECT_NE(RegisterMainClass(pelmar::instanceHandle()), 0);
    pelmar::unloadModule();
}

} // namespace
