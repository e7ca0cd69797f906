// The system-menu commands open the program's dialogs, modal to the main
// window, while the sample timer keeps ticking.
#include "program_fixture.h"

#include "test_rows.h"
#include "user_module.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

struct DialogRow {
    const char* name;
    WPARAM command;
    const char* caption;
};

class DialogCommandTest : public ProgramTest, public ::testing::WithParamInterface<DialogRow> {};

// Matches the exact caption and skips hidden windows, so a dialog that was closed but not yet
// deleted counts as gone.
QWidget* shownWindowTitled(const QString& caption) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == caption) {
            return widget;
        }
    }
    return nullptr;
}

// WinMain does not return until the window is closed, so the whole scenario is driven from the
// watcher, with tick notices as its steps. The first notice posts the command, the next ones find
// the dialog, the second of those sends Escape, and the first notice without the dialog closes the
// program.
TEST_P(DialogCommandTest, CommandRunsTheDialogModallyWhileTicksGoOn) {
    const QString caption = QString::fromLatin1(GetParam().caption);
    bool ownerDisabled = false;
    bool dialogShown = false;
    std::size_t noticesBefore = 0;
    std::size_t noticesDuring = 0;
    bool inDialog = false;

    pelmar::testing::watchDefWindowProc([&](HWND hWnd, UINT message, WPARAM wParam, LPARAM) {
        if (message != WM_COMMAND || wParam != TICK_NOTICE) {
            return;
        }
        ++noticesBefore;
        if (noticesBefore == 1) {
            // Posted rather than sent, so that this notice is finished before the modal dialog
            // starts its own loop.
            PostMessage(hWnd, WM_SYSCOMMAND, GetParam().command, 0);
            return;
        }
        QWidget* dialog = shownWindowTitled(caption);
        // The owner's state is sampled once, when the dialog is first seen.
        if (dialog != nullptr && !inDialog) {
            inDialog = true;
            dialogShown = true;
            ownerDisabled = !pelmar::widgetOfWindow(hWnd)->isEnabled();
        }
        // Counts only notices that arrive while the dialog is visible. If Escape failed to close
        // it, the count would go past the 2 expected at the end.
        if (inDialog && dialog != nullptr && ++noticesDuring == 2) {
            // Escape, as the user would, to the focused control of the dialog.
            QWidget* focused = QApplication::focusWidget();
            // The focus may be nowhere or in another window; the key then goes to the dialog
            // itself.
            QTest::keyClick(focused != nullptr && focused->window() == dialog ? focused : dialog,
                            Qt::Key_Escape);
            return;
        }
        // inDialog stays true once set, which tells a dialog that has closed from one that has not
        // opened yet.
        if (inDialog && dialog == nullptr) {
            EXPECT_TRUE(pelmar::widgetOfWindow(hWnd)->isEnabled()) << "enabled again";
            PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    });

    EXPECT_EQ(WinMain(pelmar::instanceHandle(), NULL, const_cast<LPSTR>(""), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(ownerDisabled) << "modal to the main window";
    EXPECT_EQ(noticesDuring, 2u) << "the sample timer ran while the dialog was open";
}

INSTANTIATE_TEST_SUITE_P(Commands, DialogCommandTest,
                         ::testing::Values(DialogRow{"About", IDM_ABOUT, "About Pelmar"},
                                           DialogRow{"Setup", IDM_SETUP, "Pelmar Setup"}),
                         RowName());

} // namespace
