// SetDlgItemInt and GetDlgItemInt on an edit field of a dialog, and the rules
// for numbers as text on their own.
#include "dialog.h"
#include "dialog_driver.h"
#include "dialog_int.h"
#include "fake_readings.h"
#include "layer_resources.h"
#include "resource_lookup.h"
#include "user_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using pelmar::dialogs::Dialog;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Checks how a dialog's items give and take numbers and text, on a form that is created but never
// run, so no event loop or queued steps are needed. The fixture makes the form with this
// procedure, which answers FALSE to everything and so leaves the items' behaviour to the layer. A
// test puts text into one edit field through Qt or the dialog calls, then reads it back by the
// other way. The tables hold the edge cases of 16-bit numbers, signed and unsigned.
BOOL FAR PASCAL ignoringProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

constexpr INT field = layerres::memory;

// The form made but not run: its items take text and numbers as they
// do while it runs.
class DialogItemTest : public testing::Test {
protected:
    void SetUp() override {
        pelmar::fake::install();
        pelmar::testing::resetUser();
        // A failed ASSERT here skips the test body but not TearDown, so the tests may use dialog
        // and hDlg without checking them.
        const DIALOGTEMPLATE* form = pelmar::findDialogTemplate("FORM");
        ASSERT_NE(form, nullptr);
        dialog = Dialog::create(*form, NULL, ignoringProc);
        ASSERT_NE(dialog, nullptr);
        hDlg = dialog->handle();
    }

    void TearDown() override {
        // The dialog goes before the state under it is reset, the reverse of SetUp. Resetting a
        // pointer that is still null does no harm.
        dialog.reset();
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
    }

    // Needs the field to exist in the form; the cast would give null for an item that is no edit
    // field.
    QLineEdit* edit() { return qobject_cast<QLineEdit*>(dialog->control(field)->widget); }

    std::unique_ptr<Dialog> dialog;
    HWND hDlg = NULL;
};

// A text that is refused has value 0 and translated false, so only the flag tells it from a field
// that holds "0".
struct IntRow {
    const char* name;
    const char* text; // as typed, UTF-8
    bool isSigned;
    UINT value;
    bool translated;
};

class GetDlgItemIntTest : public DialogItemTest, public testing::WithParamInterface<IntRow> {};

// Blanks are skipped in front but refused after the number, and a minus counts only in a signed
// read. "  -12" read as signed gives 65524, the 16-bit pattern of -12, with the flag set; "-5"
// read as unsigned gives 0 with the flag clear. A number out of range is refused, not wrapped:
// 65536 would wrap to 0, so there the flag alone shows the difference.
TEST_P(GetDlgItemIntTest, ReadsTheFieldAsTheSystemDoes) {
    const IntRow& row = GetParam();
    edit()->setText(QString::fromUtf8(row.text));
    // Starts as the opposite of what the row expects, so a call that never writes the flag fails
    // the test.
    BOOL translated = !row.translated;
    const UINT value = GetDlgItemInt(hDlg, field, &translated, row.isSigned ? TRUE : FALSE);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(translated != FALSE, row.translated);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, GetDlgItemIntTest, testing::Values(
    IntRow{"digits", "1024", false, 1024, true},
    IntRow{"zero", "0", false, 0, true},
    IntRow{"leading_zeros", "007", false, 7, true},
    IntRow{"many_leading_zeros", "0000000000000000000001", false, 1, true},
    IntRow{"leading_spaces", "   42", false, 42, true},
    IntRow{"leading_tab", "\t42", false, 42, true},
    IntRow{"largest_unsigned", "65535", false, 65535, true},
    IntRow{"empty", "", false, 0, false},
    IntRow{"only_blanks", "   ", false, 0, false},
    IntRow{"trailing_blank", "42 ", false, 0, false},
    IntRow{"blank_inside", "4 2", false, 0, false},
    IntRow{"trailing_letter", "12a", false, 0, false},
    IntRow{"letters", "abc", false, 0, false},
    IntRow{"plus_sign", "+5", false, 0, false},
    IntRow{"minus_sign_unsigned", "-5", false, 0, false},
    IntRow{"decimal_point", "1.5", false, 0, false},
    IntRow{"one_above_unsigned", "65536", false, 0, false},
    IntRow{"far_above_unsigned", "99999999999999999999", false, 0, false},
    IntRow{"other_script_digits", "\u0661\u0662", false, 0, false},
    IntRow{"signed_positive", "32767", true, 32767, true},
    IntRow{"signed_negative", "-5", true, static_cast<UINT>(-5), true},
    IntRow{"signed_smallest", "-32768", true, 0x8000, true},
    IntRow{"signed_blanks_then_minus", "  -12", true, static_cast<UINT>(-12), true},
    IntRow{"signed_minus_zero", "-0", true, 0, true},
    IntRow{"signed_one_above", "32768", true, 0, false},
    IntRow{"signed_one_below", "-32769", true, 0, false},
    IntRow{"signed_lone_minus", "-", true, 0, false},
    IntRow{"signed_blank_after_minus", "- 5", true, 0, false},
    IntRow{"signed_plus_sign", "+5", true, 0, false}),
    RowName());
// clang-format on

struct SetRow {
    const char* name;
    UINT value;
    bool isSigned;
    // The same bits give different text by isSigned: 65535 is written as "65535" when unsigned and
    // as "-1" when signed, since 65535 - 65536 = -1.
    const char* text;
};

class SetDlgItemIntTest : public DialogItemTest, public testing::WithParamInterface<SetRow> {};

TEST_P(SetDlgItemIntTest, WritesTheNumberAsText) {
    const SetRow& row = GetParam();
    SetDlgItemInt(hDlg, field, row.value, row.isSigned ? TRUE : FALSE);
    EXPECT_EQ(edit()->text().toStdString(), row.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, SetDlgItemIntTest, testing::Values(
    SetRow{"zero", 0, false, "0"},
    SetRow{"unsigned", 1024, false, "1024"},
    SetRow{"largest_unsigned", 65535, false, "65535"},
    SetRow{"signed_reads_high_bit_as_minus", 65535, true, "-1"},
    SetRow{"signed_smallest", 0x8000, true, "-32768"},
    SetRow{"signed_positive", 32767, true, "32767"}),
    RowName());
// clang-format on

TEST_F(DialogItemTest, NumbersRoundTripThroughTheField) {
    // 32768 is the first value with the high bit set; read back as unsigned it must not turn
    // negative or be refused.
    for (const UINT value : {0u, 1u, 999u, 32768u, 65535u}) {
        SetDlgItemInt(hDlg, field, value, FALSE);
        BOOL translated = FALSE;
        EXPECT_EQ(GetDlgItemInt(hDlg, field, &translated, FALSE), value);
        EXPECT_TRUE(translated) << value;
    }
}

TEST_F(DialogItemTest, TheFlagMayBeLeftOut) {
    edit()->setText("12");
    EXPECT_EQ(GetDlgItemInt(hDlg, field, NULL, FALSE), 12);
    edit()->setText("x");
    // Without the flag a caller can't tell this 0 from a real zero.
    EXPECT_EQ(GetDlgItemInt(hDlg, field, NULL, FALSE), 0);
}

TEST_F(DialogItemTest, AMissingItemReadsAsNoNumber) {
    BOOL translated = TRUE;
    EXPECT_EQ(GetDlgItemInt(hDlg, 999, &translated, FALSE), 0);
    EXPECT_FALSE(translated);
    translated = TRUE;
    // An unknown id and a null dialog handle give the same answer, and both have to clear a flag
    // that was TRUE before.
    EXPECT_EQ(GetDlgItemInt(NULL, field, &translated, FALSE), 0);
    EXPECT_FALSE(translated);
    SetDlgItemInt(hDlg, 999, 5, FALSE); // nothing to write to, and no harm
    EXPECT_EQ(edit()->text(), QString());
}

TEST_F(DialogItemTest, TextRoundTripsAndIsCutToTheBuffer) {
    SetDlgItemText(hDlg, field, "abcdef");
    char buffer[16] = "";
    EXPECT_EQ(GetDlgItemText(hDlg, field, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "abcdef");

    // Three bytes hold two characters and the terminator, so "abcdef" is cut to "ab". The result
    // counts the characters copied, not the six in the field.
    char small[3] = "xx";
    EXPECT_EQ(GetDlgItemText(hDlg, field, small, sizeof small), 2);
    EXPECT_STREQ(small, "ab");
}

TEST_F(DialogItemTest, TextOfAMissingItemIsEmpty) {
    char buffer[8] = "junk";
    // The old content has to be replaced by an empty string, so a caller that ignores the count
    // still reads no stale text.
    EXPECT_EQ(GetDlgItemText(hDlg, 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetDlgItemText(hDlg, field, buffer, 0), 0);
}

TEST_F(DialogItemTest, StaticTextKeepsItsAmpersands) {
    char buffer[32] = "";
    // The first static of the template has no id of its own.
    EXPECT_GT(GetDlgItemText(hDlg, -1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Max. &Memory:");
}

TEST_F(DialogItemTest, AnEmbeddedNulIsNotADigit) {
    // The length of 3 carries the text past the NUL, and the literal is split because "\02" would
    // be read as a single octal escape. A reader that stopped at the NUL would wrongly accept this
    // as 1.
    edit()->setText(QString::fromLatin1("1\0"
                                        "2",
                                        3));
    BOOL translated = TRUE;
    EXPECT_EQ(GetDlgItemInt(hDlg, field, &translated, FALSE), 0);
    EXPECT_FALSE(translated);
}

} // namespace
