// The About box of the program on the layer.
#include "dialog_driver.h"
#include "dialogs.h"
#include "fake_readings.h"
#include "profile_folder.h"
#include "user_testing.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace dialogtest;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Opens the About box through DialogBox and checks its result, its labels and its icon. runAbout
// blocks until the dialog ends, so a test first builds a WhileOpen, whose steps run inside the
// modal loop and have to close the box. What the steps see is copied into locals and compared
// after the loop returns. The last test calls ABOUT directly, with no dialog at all.
class AboutTest : public testing::Test {
protected:
    void SetUp() override {
        pelmar::fake::install();
        pelmar::testing::resetUser();
    }
    void TearDown() override {
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
    }

    INT runAbout() { return DialogBox(NULL, "AboutBox", NULL, reinterpret_cast<FARPROC>(ABOUT)); }

    ProfileFolder folder;
};

struct CloseRow {
    const char* name;
    std::function<void(HWND)> close;
};

class AboutCloseTest : public AboutTest, public testing::WithParamInterface<CloseRow> {};

TEST_P(AboutCloseTest, ClosesWithTrue) {
    // GetParam is static, so the lambda can reach the row without capturing anything.
    WhileOpen steps([](HWND hDlg) { GetParam().close(hDlg); });
    EXPECT_EQ(runAbout(), TRUE);
    EXPECT_TRUE(steps.ran());
    EXPECT_FALSE(std::filesystem::exists(folder.winIni())) << "the About box stores nothing";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, AboutCloseTest, testing::Values(
    CloseRow{"enter", [](HWND hDlg) { press(hDlg, Qt::Key_Return); }},
    CloseRow{"escape", [](HWND hDlg) { press(hDlg, Qt::Key_Escape); }},
    CloseRow{"click_on_ok", [](HWND hDlg) {
        QTest::mouseClick(buttonOf(hDlg, IDOK), Qt::LeftButton); }},
    CloseRow{"window_closed", [](HWND hDlg) { dialogOf(hDlg).window()->close(); }}),
    RowName());
// clang-format on

TEST_F(AboutTest, ShowsTheNameVersionCreditAndIcon) {
    QStringList texts;
    bool icon = false;
    WhileOpen steps([&](HWND hDlg) {
        // The labels come in the order of the window's child list, so the comparison below checks
        // their order as well as their text.
        for (const QLabel* label : dialogOf(hDlg).window()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        const auto* iconLabel = qobject_cast<QLabel*>(itemWidget(hDlg, ID_ICON));
        // The cast gives null when the item is missing or is no label, and icon then stays false.
        icon = iconLabel && !iconLabel->pixmap().isNull();
        press(hDlg, Qt::Key_Return);
    });
    runAbout();
    EXPECT_EQ(texts, (QStringList{"Pelmar Graph", "Version 1.0 beta",
                                  "Written for Linux desktops, 2026"}));
    EXPECT_TRUE(icon);
}

// The About box's version is the one the package and --version give, which
// spell it as Debian does, "~" where the box has a space.
TEST_F(AboutTest, ShowsTheVersionThePackageHas) {
    // Stays empty when no label starts with the word, which fails the comparison; a package
    // version of "1.0~beta" has to appear as "Version 1.0 beta".
    QString shown;
    WhileOpen steps([&](HWND hDlg) {
        for (const QLabel* label : dialogOf(hDlg).window()->findChildren<QLabel*>()) {
            if (label->text().startsWith("Version "))
                shown = label->text();
        }
        press(hDlg, Qt::Key_Return);
    });
    runAbout();
    EXPECT_EQ(shown.toStdString(),
              "Version " + QString(PELMAR_VERSION).replace('~', ' ').toStdString());
}

TEST(AboutProcedure, AnswersFalseForWhatItDoesNotHandle) {
    // The handle is NULL, so these calls test the answers alone: FALSE leaves a message to the
    // dialog manager.
    EXPECT_EQ(ABOUT(NULL, WM_COMMAND, 3, 0), FALSE);
    EXPECT_EQ(ABOUT(NULL, WM_COMMAND, 9999, 0), FALSE);
    EXPECT_EQ(ABOUT(NULL, WM_TIMER, 1, 0), FALSE);
    EXPECT_EQ(ABOUT(NULL, WM_INITDIALOG, 0, 0), TRUE);
}

} // namespace
