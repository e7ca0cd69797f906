// DialogBox and the dialog manager on the tests' own templates, with a dialog
// procedure that records what it receives and ends the dialog with the id of
// the first command.
#include "dialog.h"
#include "dialog_driver.h"
#include "fake_readings.h"
#include "layer_resources.h"
#include "resource_lookup.h"
#include "user_testing.h"
#include "user_windows.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dialogtest;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Runs the dialog manager on small templates and checks window, focus, keys, mnemonics, handles
// and the modal loop. recordingProc stores each message as one of these records and ends the
// dialog with the first command's id, so a test can compare both DialogBox's result and the
// recorded list. A WhileOpen built before run supplies the input from inside the loop. The
// procedures are plain functions without a context argument, so they share state with the tests
// through globals, which SetUp resets before each test.
struct Received {
    UINT message;
    WPARAM wParam;
};

std::vector<Received> received;
BOOL initResult = TRUE;
// Called during WM_INITDIALOG, before initResult is returned, so a test can fill fields or move
// the focus before the dialog manager decides where the focus goes. May be empty.
std::function<void(HWND)> onInit;
bool endOnCommand = true;

BOOL FAR PASCAL recordingProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    // Recorded before anything else, so the message that ends the dialog is in the list too.
    received.push_back({message, wParam});
    switch (message) {
    case WM_INITDIALOG:
        if (onInit)
            onInit(hDlg);
        return initResult;
    case WM_COMMAND:
        if (endOnCommand)
            EndDialog(hDlg, static_cast<INT>(wParam));
        return TRUE;
    }
    // FALSE hands the message back to the dialog manager. For WM_CLOSE that is what leads to the
    // IDCANCEL command.
    return FALSE;
}

// Picks the command ids out of the record in the order they came, so comparing with a one-element
// list also catches a command sent twice.
std::vector<WPARAM> commands() {
    std::vector<WPARAM> ids;
    for (const Received& r : received) {
        if (r.message == WM_COMMAND)
            ids.push_back(r.wParam);
    }
    return ids;
}

int ticks = 0;
std::function<void(HWND)> onTick;

LRESULT FAR PASCAL ownerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        // Counted before the callback, so onTick sees the number of the current tick, 1 at the
        // first.
        ++ticks;
        if (onTick)
            onTick(hWnd);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

class DialogBoxTest : public testing::Test {
protected:
    void SetUp() override {
        clock = &pelmar::fake::install();
        pelmar::testing::resetUser();
        received.clear();
        initResult = TRUE;
        // The callbacks may hold references to locals of the test that set them, so they must not
        // live on into the next test.
        onInit = nullptr;
        endOnCommand = true;
        ticks = 0;
        onTick = nullptr;
    }

    void TearDown() override {
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
    }

    // Blocks until the dialog ends and returns the value given to EndDialog, or -1 when no dialog
    // could be made. Steps have to be queued before the call.
    INT run(LPCSTR name, HWND owner = NULL) {
        return DialogBox(NULL, name, owner, reinterpret_cast<FARPROC>(recordingProc));
    }

    // Makes a shown top-level window whose timer messages reach onTick. Each test that calls it
    // registers the same class name and expects success, so it relies on resetUser to forget the
    // class in between.
    HWND makeOwner(bool minimized = false) {
        WNDCLASS wc{};
        wc.lpfnWndProc = ownerProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "ownerWClass";
        EXPECT_NE(RegisterClass(&wc), 0);
        const DWORD style = WS_OVERLAPPEDWINDOW | (minimized ? WS_MINIMIZE : 0);
        HWND hWnd = CreateWindow("ownerWClass", "Owner", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, NULL, NULL);
        EXPECT_NE(hWnd, nullptr);
        ShowWindow(hWnd, minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
        UpdateWindow(hWnd);
        return hWnd;
    }

    // The next message, which a sentinel posted after the dialog ended
    // guarantees: if anything was left in the queue it comes first.
    UINT nextMessageAfterSentinel() {
        PostMessage(NULL, WM_USER + 5, 0, 0);
        MSG msg{};
        GetMessage(&msg, NULL, 0, 0);
        return msg.message;
    }

    pelmar::fake::FakeReadings* clock = nullptr;
};

// ---------------------------------------------------------------------------
// Templates that are there and templates that are not

struct NameRow {
    const char* name;
    LPCSTR templateName;
};

class MissingTemplateTest : public DialogBoxTest, public testing::WithParamInterface<NameRow> {};

// A refused template has to fail before the procedure hears of it, so not even WM_INITDIALOG may
// be recorded. "For" shows that a prefix of "Form" is no match, and the integer id is a number in
// a pointer that must not be read as a string. No WhileOpen is queued, so nothing would end a
// dialog that did open.
TEST_P(MissingTemplateTest, GivesMinusOneAndCallsNothing) {
    EXPECT_EQ(run(GetParam().templateName), -1);
    EXPECT_TRUE(received.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, MissingTemplateTest,
                         testing::Values(NameRow{"unknown_name", "Preferences"},
                                         NameRow{"null_name", nullptr},
                                         NameRow{"integer_id", MAKEINTRESOURCE(5)},
                                         NameRow{"an_icon_is_no_dialog", "NoteIcon"},
                                         NameRow{"part_of_a_name", "For"}),
                         RowName());

class TemplateNameTest : public DialogBoxTest, public testing::WithParamInterface<NameRow> {};

// Escape arrives as the IDCANCEL command, so this result proves that a dialog was found and run.
TEST_P(TemplateNameTest, MatchesWithoutRegardToCase) {
    WhileOpen steps([](HWND hDlg) { press(hDlg, Qt::Key_Escape); });
    EXPECT_EQ(run(GetParam().templateName), IDCANCEL);
    EXPECT_TRUE(steps.ran());
}

INSTANTIATE_TEST_SUITE_P(Names, TemplateNameTest,
                         testing::Values(NameRow{"Form", "Form"}, NameRow{"FORM", "FORM"},
                                         NameRow{"form", "form"}, NameRow{"Note", "Note"},
                                         NameRow{"nOtE", "nOtE"}),
                         RowName());

TEST_F(DialogBoxTest, WithoutAProcedureThereIsNoDialog) {
    EXPECT_EQ(DialogBox(NULL, "Form", NULL, NULL), -1);
}

// ---------------------------------------------------------------------------
// The window

TEST_F(DialogBoxTest, HasTheCaptionAndNoSystemMenu) {
    WhileOpen steps([](HWND hDlg) {
        QWidget* window = dialogOf(hDlg).window();
        EXPECT_EQ(window->windowTitle(), "Test Form");
        EXPECT_TRUE(window->windowFlags() & Qt::WindowTitleHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(window->isVisible());
        // Steps that send no command have to end the dialog themselves; otherwise the guard ends
        // it after ten seconds and fails the test.
        EndDialog(hDlg, 0);
    });
    run("Form");
}

TEST_F(DialogBoxTest, SizesComeFromDialogUnitsAndTheFontsBaseUnits) {
    WhileOpen steps([](HWND hDlg) {
        QWidget* window = dialogOf(hDlg).window();
        const QSize base = pelmar::dialogs::baseUnits(window->font());
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height. With base units of 7 by 16, the 226 by 101 form is 395 by 202 pixels.
        EXPECT_EQ(window->size(), QSize(226 * base.width() / 4, 101 * base.height() / 8));
        // The drives field: 60, 32, 32 x 12.
        EXPECT_EQ(itemWidget(hDlg, layerres::drives)->geometry(),
                  QRect(60 * base.width() / 4, 32 * base.height() / 8, 32 * base.width() / 4,
                        12 * base.height() / 8));
        EndDialog(hDlg, 0);
    });
    run("Form");
}

TEST(DialogUnits, ConvertWithQuarterAndEighthOfTheBaseUnits) {
    const QSize base(7, 16);
    // The product is taken before the division, which then drops the fraction: 51 * 7 / 4 is 357 /
    // 4 = 89. Dividing first would give 51 * 1 = 51.
    EXPECT_EQ(pelmar::dialogs::dialogUnitsToPixels(QRect(8, 5, 51, 9), base),
              QRect(14, 10, 89, 18));
    EXPECT_EQ(pelmar::dialogs::dialogUnitsToPixels(QRect(0, 0, 4, 8), base), QRect(0, 0, 7, 16));
}

TEST(DialogUnits, BaseUnitsFollowTheFont) {
    QFont small;
    // Sizes in pixels, unlike points, don't depend on the screen's resolution.
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const QSize smallBase = pelmar::dialogs::baseUnits(small);
    const QSize largeBase = pelmar::dialogs::baseUnits(large);
    EXPECT_GT(largeBase.width(), smallBase.width());
    EXPECT_EQ(smallBase.height(), QFontMetrics(small).height());
    const int letters = QFontMetrics(small).horizontalAdvance(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The width is the average over 52 letters, rounded to the nearest pixel. Dividing by 26 gives
    // twice the average, and adding 1 before halving does the rounding: a total of 338 gives 13,
    // then 14 / 2 = 7, for an average of 6.5.
    EXPECT_EQ(smallBase.width(), (letters / 26 + 1) / 2);
}

// The dialog's client area stands at the template's point (9, 27), the
// frame around it (the offscreen platform gives windows a frame too): from
// the owner's client area, or from the work area without an owner on the
// screen.
TEST_F(DialogBoxTest, WithoutAnOwnerItsClientAreaIsPlacedFromTheWorkArea) {
    WhileOpen steps([](HWND hDlg) {
        QWidget* window = dialogOf(hDlg).window();
        const QSize base = pelmar::dialogs::baseUnits(window->font());
        // The available geometry leaves out panels and docks, so its corner need not be (0, 0).
        const QPoint origin = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
        EXPECT_EQ(window->geometry().topLeft(),
                  origin + QPoint(9 * base.width() / 4, 27 * base.height() / 8));
        EndDialog(hDlg, 0);
    });
    run("Form");
}

TEST_F(DialogBoxTest, ItsClientAreaIsPlacedFromTheOwnersClientArea) {
    HWND owner = makeOwner();
    QWidget* ownerWidget = pelmar::widgetOfWindow(owner);
    WhileOpen steps([ownerWidget](HWND hDlg) {
        QWidget* window = dialogOf(hDlg).window();
        const QSize base = pelmar::dialogs::baseUnits(window->font());
        // Mapping the widget's own (0, 0) gives the owner's client corner on the screen, without
        // its frame.
        EXPECT_EQ(window->geometry().topLeft(),
                  ownerWidget->mapToGlobal(QPoint(0, 0)) +
                      QPoint(9 * base.width() / 4, 27 * base.height() / 8));
        EXPECT_NE(window->frameGeometry().topLeft(), window->geometry().topLeft())
            << "the frame grows around the client area";
        EndDialog(hDlg, 0);
    });
    run("Form", owner);
}

TEST_F(DialogBoxTest, LabelsShowTheirMnemonicAndLeadToTheNextField) {
    WhileOpen steps([](HWND hDlg) {
        auto& dialog = dialogOf(hDlg);
        QWidget* window = dialog.window();
        for (const auto& [text, id] :
             std::vector<std::pair<QString, INT>>{{"Max. &Memory:", layerres::memory},
                                                  {"&Largest Block:", layerres::block},
                                                  {"Sample &Time:", layerres::time},
                                                  {"&Hard Drives:", layerres::drives},
                                                  {"Max. T&asks:", layerres::tasks}}) {
            QLabel* label = nullptr;
            for (QLabel* candidate : window->findChildren<QLabel*>()) {
                // The label's text still holds the ampersand, which Qt reads as the mark of the
                // mnemonic; the letter after it leads to the label's buddy.
                if (candidate->text() == text)
                    label = candidate;
            }
            // A failed ASSERT returns from the lambda only. The dialog is then still open, and the
            // guard ends it.
            ASSERT_NE(label, nullptr) << text.toStdString();
            EXPECT_EQ(label->buddy(), itemWidget(hDlg, id)) << text.toStdString();
        }
        EndDialog(hDlg, 0);
    });
    run("Form");
}

TEST_F(DialogBoxTest, TheIconControlShowsItsIcon) {
    WhileOpen steps([](HWND hDlg) {
        auto* label = qobject_cast<QLabel*>(itemWidget(hDlg, layerres::noteIcon));
        ASSERT_NE(label, nullptr);
        // Both images are brought to one pixel format, so a difference in format alone can't make
        // them unequal.
        const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage icon = pelmar::iconImage("NOTEICON").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(shown, icon);
        EXPECT_EQ(label->size(), QSize(16, 16)) << "an icon control takes its icon's size";
        char name[16] = "";
        GetDlgItemText(hDlg, layerres::noteIcon, name, sizeof name);
        EXPECT_STREQ(name, "NoteIcon");
        EndDialog(hDlg, 0);
    });
    run("Note");
}

// ---------------------------------------------------------------------------
// WM_INITDIALOG and the focus

TEST_F(DialogBoxTest, InitDialogComesFirst) {
    WhileOpen steps([](HWND hDlg) { EndDialog(hDlg, 0); });
    run("Form");
    // Stops here when nothing was recorded, since front needs a list that isn't empty.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().message, WM_INITDIALOG);
}

struct FirstStopRow {
    const char* name;
    LPCSTR templateName;
    INT firstTabStop;
};

class FirstTabStopTest : public DialogBoxTest, public testing::WithParamInterface<FirstStopRow> {};

// SetUp leaves initResult TRUE, which asks the dialog manager to place the focus itself.
TEST_P(FirstTabStopTest, TrueFromInitDialogFocusesIt) {
    INT focused = 0;
    WhileOpen steps([&](HWND hDlg) {
        focused = focusedId(hDlg);
        // The handle GetFocus gives and the dialog's own focus control have to name the same item.
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, GetParam().firstTabStop));
        EndDialog(hDlg, 0);
    });
    run(GetParam().templateName);
    EXPECT_EQ(focused, GetParam().firstTabStop);
}

INSTANTIATE_TEST_SUITE_P(Templates, FirstTabStopTest,
                         testing::Values(FirstStopRow{"form_memory", "Form", layerres::memory},
                                         FirstStopRow{"note_ok", "Note", IDOK}),
                         RowName());

TEST_F(DialogBoxTest, FalseFromInitDialogKeepsTheFocusTheProcedureSet) {
    initResult = FALSE;
    // The field chosen is not the first tab stop, so a manager that ignored the FALSE would be
    // seen to move the focus back to the memory field.
    onInit = [](HWND hDlg) { SetFocus(GetDlgItem(hDlg, layerres::tasks)); };
    INT focused = 0;
    WhileOpen steps([&](HWND hDlg) {
        focused = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(focused, layerres::tasks);
}

TEST_F(DialogBoxTest, TheFirstFieldStartsWithItsTextSelected) {
    // The text is set during WM_INITDIALOG, before the focus is placed, so the selection covers it
    // and typing would replace it.
    onInit = [](HWND hDlg) { SetDlgItemInt(hDlg, layerres::memory, 1024, FALSE); };
    QString selected;
    WhileOpen steps([&](HWND hDlg) {
        selected = editOf(hDlg, layerres::memory)->selectedText();
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(selected, "1024");
}

TEST_F(DialogBoxTest, SetFocusAnswersWhereTheFocusWas) {
    WhileOpen steps([](HWND hDlg) {
        // The focus starts on the memory field, the form's first tab stop, so that is the handle
        // SetFocus has to give back.
        EXPECT_EQ(SetFocus(GetDlgItem(hDlg, layerres::tasks)), GetDlgItem(hDlg, layerres::memory));
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, layerres::tasks));
        EXPECT_EQ(focusedId(hDlg), layerres::tasks);
        EndDialog(hDlg, 0);
    });
    run("Form");
}

// ---------------------------------------------------------------------------
// Tab and Shift+Tab

TEST_F(DialogBoxTest, TabGoesOverTheTabStopsInTemplateOrder) {
    std::vector<INT> order;
    WhileOpen steps([&](HWND hDlg) {
        // The form has seven tab stops and the focus starts on the first, so the seventh press has
        // to wrap round to the memory field.
        for (int i = 0; i < 7; ++i) {
            press(hDlg, Qt::Key_Tab);
            order.push_back(focusedId(hDlg));
        }
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(order, (std::vector<INT>{layerres::block, layerres::time, layerres::drives,
                                       layerres::tasks, IDOK, IDCANCEL, layerres::memory}));
}

TEST_F(DialogBoxTest, ShiftTabGoesBackwards) {
    std::vector<INT> order;
    WhileOpen steps([&](HWND hDlg) {
        for (int i = 0; i < 7; ++i) {
            // Qt reports Shift+Tab as a key of its own, Backtab with the Shift modifier, so the
            // test sends it that way.
            press(hDlg, Qt::Key_Backtab, Qt::ShiftModifier);
            order.push_back(focusedId(hDlg));
        }
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(order, (std::vector<INT>{IDCANCEL, IDOK, layerres::tasks, layerres::drives,
                                       layerres::time, layerres::block, layerres::memory}));
}

TEST_F(DialogBoxTest, TabPassesOverADisabledField) {
    INT reached = 0;
    WhileOpen steps([&](HWND hDlg) {
        // The block field is the next stop after the memory field. With it disabled, one Tab has
        // to land on the time field.
        EnableWindow(GetDlgItem(hDlg, layerres::block), FALSE);
        press(hDlg, Qt::Key_Tab);
        reached = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(reached, layerres::time);
}

TEST_F(DialogBoxTest, TabIntoAFieldSelectsItsText) {
    QString selected;
    WhileOpen steps([&](HWND hDlg) {
        // Set while the focus is still on the memory field, so the selection can only come from
        // the Tab that follows.
        SetDlgItemText(hDlg, layerres::block, "4096");
        press(hDlg, Qt::Key_Tab);
        selected = editOf(hDlg, layerres::block)->selectedText();
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(selected, "4096");
}

// ---------------------------------------------------------------------------
// Enter, Escape, clicks

struct KeyRow {
    const char* name;
    LPCSTR templateName;
    INT focusOn; // 0: leave the focus where the dialog put it
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    WPARAM command;
};

class CommandKeyTest : public DialogBoxTest, public testing::WithParamInterface<KeyRow> {};

// The result shows which command ended the dialog, and the list shows that it was sent just once.
// A focused button takes Enter for itself, so on Cancel it gives IDCANCEL although OK is the
// default; Escape gives IDCANCEL wherever the focus is, even in the Note form, which has no Cancel
// button.
TEST_P(CommandKeyTest, SendsTheCommand) {
    const KeyRow& row = GetParam();
    WhileOpen steps([&](HWND hDlg) {
        if (row.focusOn != 0)
            SetFocus(GetDlgItem(hDlg, row.focusOn));
        press(hDlg, row.key, row.modifiers);
    });
    EXPECT_EQ(run(row.templateName), static_cast<INT>(row.command));
    EXPECT_EQ(commands(), std::vector<WPARAM>{row.command});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, CommandKeyTest, testing::Values(
    KeyRow{"enter_in_a_field_is_the_default_button", "Form", layerres::time, Qt::Key_Return, Qt::NoModifier, IDOK},
    KeyRow{"keypad_enter_too", "Form", layerres::drives, Qt::Key_Enter, Qt::KeypadModifier, IDOK},
    KeyRow{"enter_on_ok", "Form", IDOK, Qt::Key_Return, Qt::NoModifier, IDOK},
    KeyRow{"enter_on_cancel_is_cancel", "Form", IDCANCEL, Qt::Key_Return, Qt::NoModifier, IDCANCEL},
    KeyRow{"escape_in_a_field", "Form", 0, Qt::Key_Escape, Qt::NoModifier, IDCANCEL},
    KeyRow{"escape_on_ok", "Form", IDOK, Qt::Key_Escape, Qt::NoModifier, IDCANCEL},
    KeyRow{"space_on_cancel_presses_it", "Form", IDCANCEL, Qt::Key_Space, Qt::NoModifier, IDCANCEL},
    KeyRow{"note_enter", "Note", 0, Qt::Key_Return, Qt::NoModifier, IDOK},
    KeyRow{"note_escape_without_a_cancel_button", "Note", 0, Qt::Key_Escape, Qt::NoModifier, IDCANCEL}),
    RowName());
// clang-format on

TEST_F(DialogBoxTest, EnterDoesNothingWhileTheDefaultButtonIsDisabled) {
    WhileOpen steps([](HWND hDlg) {
        EnableWindow(GetDlgItem(hDlg, IDOK), FALSE);
        press(hDlg, Qt::Key_Return);
        EXPECT_TRUE(commands().empty());
        // Enter has sent nothing and the dialog is still open, so Escape is what ends it, leaving
        // IDCANCEL as the only command.
        press(hDlg, Qt::Key_Escape);
    });
    EXPECT_EQ(run("Form"), IDCANCEL);
    EXPECT_EQ(commands(), std::vector<WPARAM>{IDCANCEL});
}

struct ClickRow {
    const char* name;
    LPCSTR templateName;
    INT button;
};

class ClickTest : public DialogBoxTest, public testing::WithParamInterface<ClickRow> {};

// The button's id travels as the command's wParam and comes back as the dialog's result, so both
// are compared with the same number.
TEST_P(ClickTest, APushButtonSendsItsId) {
    WhileOpen steps(
        [](HWND hDlg) { QTest::mouseClick(buttonOf(hDlg, GetParam().button), Qt::LeftButton); });
    EXPECT_EQ(run(GetParam().templateName), GetParam().button);
    EXPECT_EQ(commands(), std::vector<WPARAM>{static_cast<WPARAM>(GetParam().button)});
}

INSTANTIATE_TEST_SUITE_P(Buttons, ClickTest,
                         testing::Values(ClickRow{"form_ok", "Form", IDOK},
                                         ClickRow{"form_cancel", "Form", IDCANCEL},
                                         ClickRow{"note_ok", "Note", IDOK}),
                         RowName());

TEST_F(DialogBoxTest, NothingIsSentOnceTheDialogHasEnded) {
    WhileOpen steps([](HWND hDlg) {
        press(hDlg, Qt::Key_Return); // ends the dialog
        // The loop can't return while the steps still run, so the window still exists and these
        // keys do reach it. They must add no command after the first.
        press(hDlg, Qt::Key_Return);
        press(hDlg, Qt::Key_Escape);
    });
    EXPECT_EQ(run("Form"), IDOK);
    EXPECT_EQ(commands(), std::vector<WPARAM>{IDOK});
}

TEST_F(DialogBoxTest, ClosingTheWindowIsCancelling) {
    WhileOpen steps([](HWND hDlg) { dialogOf(hDlg).window()->close(); });
    EXPECT_EQ(run("Form"), IDCANCEL);
    ASSERT_GE(received.size(), 2u);
    // Entry 0 is WM_INITDIALOG. recordingProc answers WM_CLOSE with FALSE, and the dialog manager
    // then follows with the IDCANCEL command.
    EXPECT_EQ(received[1].message, WM_CLOSE) << "the procedure is asked first";
    EXPECT_EQ(commands(), std::vector<WPARAM>{IDCANCEL});
}

// ---------------------------------------------------------------------------
// Mnemonics

struct MnemonicRow {
    const char* name;
    Qt::Key letter;
    INT field;
};

class MnemonicTest : public DialogBoxTest, public testing::WithParamInterface<MnemonicRow> {};

TEST_P(MnemonicTest, AltAndTheLetterFocusTheFieldAfterTheLabel) {
    INT reached = 0;
    QString selected;
    WhileOpen steps([&](HWND hDlg) {
        SetDlgItemText(hDlg, GetParam().field, "77");
        // Starts from a button, so the focus has to move in every row, even the one for the memory
        // field, where it would otherwise already be. The text set before gives the selection
        // something to show.
        SetFocus(GetDlgItem(hDlg, IDCANCEL));
        press(hDlg, GetParam().letter, Qt::AltModifier);
        reached = focusedId(hDlg);
        selected = editOf(hDlg, GetParam().field)->selectedText();
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(reached, GetParam().field);
    EXPECT_EQ(selected, "77");
    // A mnemonic of a label moves the focus only; it must not press the button the focus came
    // from.
    EXPECT_TRUE(commands().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Labels, MnemonicTest, testing::Values(
    MnemonicRow{"memory", Qt::Key_M, layerres::memory},
    MnemonicRow{"largest_block", Qt::Key_L, layerres::block},
    MnemonicRow{"sample_time", Qt::Key_T, layerres::time},
    MnemonicRow{"hard_drives", Qt::Key_H, layerres::drives},
    MnemonicRow{"tasks", Qt::Key_A, layerres::tasks}),
    RowName());
// clang-format on

TEST_F(DialogBoxTest, OnAButtonTheLetterAloneIsAMnemonic) {
    INT reached = 0;
    WhileOpen steps([&](HWND hDlg) {
        // A button has no use for typed letters, so there H works without Alt and leads to the
        // field after "&Hard Drives:". In an edit field the same key is text, as the next test
        // shows.
        SetFocus(GetDlgItem(hDlg, IDOK));
        press(hDlg, Qt::Key_H);
        reached = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(reached, layerres::drives);
}

TEST_F(DialogBoxTest, InAFieldTheLetterAloneIsTyped) {
    QString text;
    INT stayed = 0;
    WhileOpen steps([&](HWND hDlg) {
        // Emptied first, so the field has to hold exactly the typed letter afterwards.
        SetDlgItemText(hDlg, layerres::memory, "");
        SetFocus(GetDlgItem(hDlg, layerres::memory));
        type(hDlg, "h");
        text = editOf(hDlg, layerres::memory)->text();
        stayed = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(text, "h");
    EXPECT_EQ(stayed, layerres::memory);
}

TEST_F(DialogBoxTest, ALetterNoLabelCarriesChangesNothing) {
    INT stayed = 0;
    WhileOpen steps([&](HWND hDlg) {
        SetFocus(GetDlgItem(hDlg, layerres::time));
        // No label of the form marks a Z, so the focus has to stay and no button may be pressed.
        press(hDlg, Qt::Key_Z, Qt::AltModifier);
        stayed = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run("Form");
    EXPECT_EQ(stayed, layerres::time);
    EXPECT_TRUE(commands().empty());
}

// ---------------------------------------------------------------------------
// Handles

TEST_F(DialogBoxTest, EveryControlHasAHandleOfItsOwnWhileTheDialogLives) {
    // The handles are kept outside the steps so they can be tried again once the dialog is gone.
    HWND dialog = NULL;
    std::vector<HWND> items;
    WhileOpen steps([&](HWND hDlg) {
        dialog = hDlg;
        EXPECT_TRUE(IsWindow(hDlg));
        for (INT id : std::vector<INT>{layerres::memory, layerres::block, layerres::time,
                                       layerres::drives, layerres::tasks, IDOK, IDCANCEL}) {
            items.push_back(GetDlgItem(hDlg, id));
            EXPECT_TRUE(IsWindow(items.back())) << id;
        }
        EXPECT_EQ(GetDlgItem(hDlg, 999), nullptr);
        EndDialog(hDlg, 0);
    });
    run("Form");
    std::vector<HWND> distinct = items;
    // unique compares neighbours only, so the handles are sorted first. Getting the end back then
    // means that no two controls share a handle.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_FALSE(IsWindow(dialog));
    // A handle that has died is answered with null, like an unknown id in a live dialog.
    EXPECT_EQ(GetDlgItem(dialog, layerres::memory), nullptr);
    for (HWND item : items)
        EXPECT_FALSE(IsWindow(item));
}

TEST_F(DialogBoxTest, EndDialogOnSomethingElseIsIgnored) {
    WhileOpen steps([](HWND hDlg) {
        EndDialog(GetDlgItem(hDlg, layerres::memory), 3); // a control, not the dialog
        EndDialog(NULL, 3);
        EXPECT_FALSE(dialogOf(hDlg).isEnded());
        // The result has to be 4: the 3 from the ignored calls must not be kept.
        EndDialog(hDlg, 4);
    });
    EXPECT_EQ(run("Form"), 4);
}

// ---------------------------------------------------------------------------
// The modal loop

TEST_F(DialogBoxTest, EndedInInitDialogItIsNeverShown) {
    // Starts true, so the check also fails when the callback never runs. No steps are needed,
    // because the dialog ends before it waits for input.
    bool shown = true;
    onInit = [&](HWND hDlg) {
        EndDialog(hDlg, 9);
        shown = dialogOf(hDlg).window()->isVisible();
    };
    EXPECT_EQ(run("Form"), 9);
    EXPECT_FALSE(shown);
    EXPECT_EQ(nextMessageAfterSentinel(), WM_USER + 5u) << "nothing was left in the queue";
}

TEST_F(DialogBoxTest, NothingIsLeftInTheQueueAfterTheDialog) {
    WhileOpen steps([](HWND hDlg) { QTest::mouseClick(buttonOf(hDlg, IDOK), Qt::LeftButton); });
    EXPECT_EQ(run("Form"), IDOK);
    // Getting the sentinel first shows that the click and the end of the dialog left no message
    // for the loop outside.
    EXPECT_EQ(nextMessageAfterSentinel(), WM_USER + 5u);
}

TEST_F(DialogBoxTest, TheOwnerIsDisabledWhileTheDialogRuns) {
    HWND owner = makeOwner();
    // Starts as the opposite of what is expected, so steps that never run can't pass for a
    // disabled owner.
    bool enabledDuring = true;
    WhileOpen steps([&](HWND hDlg) {
        enabledDuring = pelmar::widgetOfWindow(owner)->isEnabled();
        EndDialog(hDlg, 0);
    });
    run("Form", owner);
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(pelmar::widgetOfWindow(owner)->isEnabled());
    // EnableWindow answers whether the window was disabled before the call, so FALSE means it was
    // already enabled. This checks the layer's own state, while the line above checks the Qt
    // widget.
    EXPECT_FALSE(EnableWindow(owner, TRUE)) << "USER too holds the owner enabled again";
}

TEST_F(DialogBoxTest, AnOwnerDisabledBeforeStaysDisabled) {
    HWND owner = makeOwner();
    // The dialog has to put back the state it found, not enable the owner whatever it was.
    EnableWindow(owner, FALSE);
    WhileOpen steps([](HWND hDlg) { EndDialog(hDlg, 0); });
    run("Form", owner);
    EXPECT_FALSE(pelmar::widgetOfWindow(owner)->isEnabled());
}

TEST_F(DialogBoxTest, TheOwnersTimerKeepsBeingDispatched) {
    HWND owner = makeOwner(true);
    SetTimer(owner, 1, 1000, NULL);
    int ticksWhileOpen = 0;
    onTick = [&](HWND) {
        auto* dialog = pelmar::dialogs::innermostDialog();
        // Counts only ticks that arrive while the modal loop is running. On the third tick this
        // count goes up before EndDialog is called, so it reaches 3 as well.
        if (dialog && dialog->isRunning() && !dialog->isEnded())
            ++ticksWhileOpen;
        // The owner's procedure, not the dialog's, ends the dialog here, which shows that the
        // modal loop also dispatches messages of other windows.
        if (ticks == 3 && dialog)
            EndDialog(dialog->handle(), 55);
    };
    WhileOpen steps([](HWND) {}); // the dialog stays open for the timer to end
    EXPECT_EQ(run("Form", owner), 55);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(ticksWhileOpen, 3);
    EXPECT_TRUE(steps.ran());
    EXPECT_EQ(nextMessageAfterSentinel(), WM_USER + 5u) << "ended by a dispatched message, the "
                                                           "loop needed no wake-up";
}

TEST_F(DialogBoxTest, QuitEndsTheDialogAndIsLeftForTheLoopOutside) {
    WhileOpen steps([](HWND) { PostQuitMessage(7); });
    // No EndDialog was called, so the result is 0 and the quit code 7 doesn't appear in it.
    EXPECT_EQ(run("Form"), 0);
    EXPECT_TRUE(commands().empty());
    MSG msg{};
    // GetMessage answers FALSE only for WM_QUIT, so the dialog's loop must have put the message
    // back with its code in wParam.
    EXPECT_EQ(GetMessage(&msg, NULL, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(DialogBoxTest, AnOuterDialogEndedFromAnInnerOneEndsToo) {
    INT inner = 0;
    WhileOpen outerSteps([&](HWND outer) {
        // Built inside the outer dialog's steps. Its timer can first fire in the loop of the inner
        // dialog opened below, so it finds that one as the innermost.
        WhileOpen innerSteps([&](HWND hDlg) {
            // The outer dialog is only marked as ended here, because its loop waits beneath the
            // inner one. The inner call returns 22 first; then the outer loop goes on, sees the
            // mark and returns 21.
            EndDialog(outer, 21);
            EndDialog(hDlg, 22);
        });
        inner = DialogBox(NULL, "Note", outer, reinterpret_cast<FARPROC>(recordingProc));
    });
    EXPECT_EQ(run("Form"), 21);
    EXPECT_EQ(inner, 22);
}

} // namespace
