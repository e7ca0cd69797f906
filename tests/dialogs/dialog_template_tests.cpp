// The dialog manager on templates of the test's own: controls without a tab
// stop, disabled or hidden ones, literal ampersands, button mnemonics, no
// default button, and templates the layer cannot make.
#include "dialog.h"
#include "dialog_driver.h"
#include "fake_readings.h"
#include "user_testing.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dialogtest;
using pelmar::dialogs::Dialog;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Child and visible bits shared by the rows below; the hidden edit 204 spells out its style
// without them.
constexpr DWORD shown = WS_CHILD | WS_VISIBLE;

// Array order is both the tab order and the order in which a label finds its field. The focus
// starts in 201, the first enabled, visible tab stop; 202, 203 and 204 each lack one of those
// conditions.
const DIALOGITEM mixedItems[] = {
    {"static", -1, "&First:", 4, 4, 40, 8, shown | SS_LEFT},
    {"edit", 201, "", 48, 2, 40, 12, shown | WS_BORDER | WS_TABSTOP},
    {"static", -1, "&Second:", 4, 18, 40, 8, shown | SS_LEFT},
    {"edit", 202, "", 48, 16, 40, 12, shown | WS_BORDER}, // no tab stop
    {"edit", 203, "", 48, 30, 40, 12, shown | WS_BORDER | WS_TABSTOP | WS_DISABLED},
    {"edit", 204, "", 48, 44, 40, 12, WS_CHILD | WS_BORDER | WS_TABSTOP}, // hidden
    {"static", -1, "Fish && &Chips", 4, 58, 60, 8, shown | SS_LEFT},
    {"static", -1, "&Not a mnemonic", 4, 68, 60, 8, shown | SS_LEFT | SS_NOPREFIX},
    {"button", 205, "&Go", 4, 80, 30, 14, shown | BS_PUSHBUTTON | WS_TABSTOP},
    {"button", 206, "Stop", 40, 80, 30, 14, shown | BS_PUSHBUTTON | WS_TABSTOP},
};

// No button here carries BS_DEFPUSHBUTTON and no control has the id IDOK, which the Enter test
// relies on.
const DIALOGTEMPLATE mixed = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU,        "Mixed", 0, 0, 120, 100, mixedItems,
    sizeof(mixedItems) / sizeof(mixedItems[0])};

// Collects the wParam of each WM_COMMAND. It sits outside the fixture because commandProc is a
// plain function and gets no pointer to the test; SetUp empties it, so no test sees another's
// commands.
std::vector<WPARAM> commands;

BOOL FAR PASCAL commandProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // TRUE leaves the initial focus to the dialog manager; FALSE would mean the procedure had
        // set it itself.
        return TRUE;
    case WM_COMMAND:
        commands.push_back(wParam);
        // The command id becomes the result of run(), so a press of Go makes it return 205.
        EndDialog(hDlg, static_cast<INT>(wParam));
        return TRUE;
    }
    return FALSE;
}

class OwnTemplateTest : public testing::Test {
protected:
    void SetUp() override {
        pelmar::fake::install();
        pelmar::testing::resetUser();
        commands.clear();
    }
    void TearDown() override {
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
    }

    // Runs the template as DialogBox runs a named one.
    INT run(const DIALOGTEMPLATE& dialogTemplate) {
        // A failed create gives -1, which matches none of the results the tests expect. Tests that
        // ignore the result still fail, since their captured variables keep starting values that
        // differ from the expected ones.
        auto dialog = Dialog::create(dialogTemplate, NULL, commandProc);
        if (!dialog)
            return -1;
        return dialog->run();
    }
};

TEST_F(OwnTemplateTest, TabSkipsWhatIsNoTabStopDisabledOrHidden) {
    std::vector<INT> order;
    // The steps must be set up before run(), which returns only once the dialog has ended, so they
    // have to end it themselves. They capture locals by reference, and the checks follow after
    // run().
    WhileOpen steps([&](HWND hDlg) {
        for (int i = 0; i < 3; ++i) {
            press(hDlg, Qt::Key_Tab);
            order.push_back(focusedId(hDlg));
        }
        EndDialog(hDlg, 0);
    });
    run(mixed);
    // From 201, Tab passes 202 to 204 and both statics to reach 205, then 206, then wraps round to
    // 201.
    EXPECT_EQ(order, (std::vector<INT>{205, 206, 201}));
}

TEST_F(OwnTemplateTest, AMnemonicReachesAFieldWithoutATabStop) {
    INT reached = 0;
    WhileOpen steps([&](HWND hDlg) {
        // Alt+S belongs to the "&Second:" static, which cannot take the focus and hands it to the
        // next control, 202. A missing WS_TABSTOP hides a control from Tab only.
        press(hDlg, Qt::Key_S, Qt::AltModifier);
        reached = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run(mixed);
    EXPECT_EQ(reached, 202);
}

TEST_F(OwnTemplateTest, ADoubledAmpersandIsNoMnemonic) {
    INT afterF = 0;
    INT afterC = 0;
    WhileOpen steps([&](HWND hDlg) {
        // Starting in 202 makes Alt+F prove something: from the initial focus in 201, an ignored
        // key would give the same answer.
        SetFocus(GetDlgItem(hDlg, 202));
        // "Fish && &Chips": the mnemonic is C, not a space after "&&"; the
        // next control that takes the focus is the Go button, past the
        // static without prefixes.
        press(hDlg, Qt::Key_F, Qt::AltModifier);
        afterF = focusedId(hDlg);
        press(hDlg, Qt::Key_C, Qt::AltModifier);
        afterC = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run(mixed);
    EXPECT_EQ(afterF, 201) << "F belongs to \"&First:\"";
    EXPECT_EQ(afterC, 205);
    // A static's mnemonic only moves the focus to Go. A click would have recorded 205 here.
    EXPECT_TRUE(commands.empty());
}

TEST_F(OwnTemplateTest, AStaticWithoutPrefixesHasNoMnemonic) {
    INT stayed = 0;
    WhileOpen steps([&](HWND hDlg) {
        // If SS_NOPREFIX were ignored, N would move the focus on to Go at 205 instead of leaving
        // it in 201.
        press(hDlg, Qt::Key_N, Qt::AltModifier);
        stayed = focusedId(hDlg);
        EndDialog(hDlg, 0);
    });
    run(mixed);
    EXPECT_EQ(stayed, 201);
}

TEST_F(OwnTemplateTest, AButtonsMnemonicPressesIt) {
    // No EndDialog is needed in the step: the click sends WM_COMMAND with 205, and commandProc
    // ends the dialog with it.
    WhileOpen steps([](HWND hDlg) { press(hDlg, Qt::Key_G, Qt::AltModifier); });
    EXPECT_EQ(run(mixed), 205);
    EXPECT_EQ(commands, std::vector<WPARAM>{205});
}

TEST_F(OwnTemplateTest, WithoutADefaultButtonEnterSendsOk) {
    // The focus is in edit 201, so no focused button can claim Enter, and IDOK is sent although no
    // control has that id.
    WhileOpen steps([](HWND hDlg) { press(hDlg, Qt::Key_Return); });
    EXPECT_EQ(run(mixed), IDOK);
    EXPECT_EQ(commands, std::vector<WPARAM>{IDOK});
}

TEST_F(OwnTemplateTest, TheFocusedButtonLooksDefault) {
    bool goDefault = false;
    // Starts true, the opposite of the expected value, so the test cannot pass if the steps never
    // run.
    bool stopDefault = true;
    WhileOpen steps([&](HWND hDlg) {
        SetFocus(GetDlgItem(hDlg, 205));
        goDefault = buttonOf(hDlg, 205)->isDefault();
        stopDefault = buttonOf(hDlg, 206)->isDefault();
        EndDialog(hDlg, 0);
    });
    run(mixed);
    EXPECT_TRUE(goDefault);
    EXPECT_FALSE(stopDefault);
}

TEST_F(OwnTemplateTest, ASystemMenuStyleGivesTheCloseButton) {
    bool closeButton = false;
    WhileOpen steps([&](HWND hDlg) {
        // The flag should follow from WS_SYSMENU in the template's style.
        closeButton = dialogOf(hDlg).window()->windowFlags() & Qt::WindowCloseButtonHint;
        EndDialog(hDlg, 0);
    });
    run(mixed);
    EXPECT_TRUE(closeButton);
}

// ---------------------------------------------------------------------------
// Templates the layer cannot make

struct BadRow {
    const char* name;
    DIALOGITEM item;
};

// Two rows fail on the window class, the other two on a style bit added to a class that mixed uses
// successfully.
class UnsupportedTemplateTest : public OwnTemplateTest,
                                public testing::WithParamInterface<BadRow> {};

TEST_P(UnsupportedTemplateTest, MakesNoDialog) {
    // The template points straight at the parameter's item as an array of one; the parameter
    // outlives the test body.
    const DIALOGTEMPLATE bad = {WS_POPUP | WS_CAPTION, "Bad", 0, 0, 50, 50, &GetParam().item, 1};
    EXPECT_EQ(Dialog::create(bad, NULL, commandProc), nullptr);
    EXPECT_EQ(pelmar::dialogs::innermostDialog(), nullptr) << "nothing is left behind";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Items, UnsupportedTemplateTest, testing::Values(
    BadRow{"unknown_class", {"listbox", 1, "", 0, 0, 10, 10, shown}},
    BadRow{"no_class", {nullptr, 1, "", 0, 0, 10, 10, shown}},
    BadRow{"check_box", {"button", 1, "x", 0, 0, 10, 10, shown | 0x02L}},
    BadRow{"black_rectangle", {"static", 1, "", 0, 0, 10, 10, shown | 0x04L}}),
    RowName());
// clang-format on

TEST_F(OwnTemplateTest, ATemplateWithoutItsItemsMakesNoDialog) {
    // A null item pointer is refused here because the count is 3; with a count of 0 it is valid,
    // as the next test shows.
    const DIALOGTEMPLATE bad = {WS_POPUP | WS_CAPTION, "Bad", 0, 0, 50, 50, nullptr, 3};
    EXPECT_EQ(Dialog::create(bad, NULL, commandProc), nullptr);
}

TEST_F(OwnTemplateTest, ATemplateWithoutControlsStillRuns) {
    const DIALOGTEMPLATE empty = {WS_POPUP | WS_CAPTION, "Empty", 0, 0, 50, 50, nullptr, 0};
    WhileOpen steps([](HWND hDlg) {
        press(hDlg, Qt::Key_Tab); // nowhere to go, and no harm
        // Escape sends IDCANCEL without any Cancel button, and commandProc turns it into the
        // result.
        press(hDlg, Qt::Key_Escape);
    });
    EXPECT_EQ(run(empty), IDCANCEL);
}

struct MnemonicTextRow {
    const char* name;
    const char* text;
    // Lower case whatever the text has, so "&Hard Drives:" gives h.
    char16_t mnemonic; // 0 for none
};

class MnemonicTextTest : public testing::TestWithParam<MnemonicTextRow> {};

TEST_P(MnemonicTextTest, IsTheLetterAfterASingleAmpersand) {
    // Ampersands pair off from the left: in "&&&x" the first two are a literal one and the third
    // marks x. With nothing after the ampersand, the result is the null character.
    EXPECT_EQ(pelmar::dialogs::mnemonicOf(QString::fromLatin1(GetParam().text)),
              QChar(GetParam().mnemonic));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, MnemonicTextTest, testing::Values(
    MnemonicTextRow{"first_letter", "&Hard Drives:", u'h'},
    MnemonicTextRow{"inside_a_word", "Max. T&asks:", u'a'},
    MnemonicTextRow{"lower_cased", "Sample &Time:", u't'},
    MnemonicTextRow{"doubled_is_literal", "Fish && Chips", 0},
    MnemonicTextRow{"after_a_doubled_one", "&&&x", u'x'},
    MnemonicTextRow{"at_the_end", "Trailing&", 0},
    MnemonicTextRow{"none", "kByte", 0}),
    RowName());
// clang-format on

} // namespace
