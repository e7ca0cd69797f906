// The Setup dialog of the program on the layer: what it shows, what it
// stores on OK, and that Cancel and Escape store nothing.
#include "dialog_driver.h"
#include "dialogs.h"
#include "fake_readings.h"
#include "profile_folder.h"
#include "settings.h"
#include "user_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace dialogtest;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Every key in a profile that holds them all, with a comment and a section
// of another program that must come through untouched.
const char* const fullProfile = "; settings of the desktop\n"
                                "[Desktop]\n"
                                "Wallpaper=tiles.bmp\n"
                                "\n"
                                "[PelmarGraph]\n"
                                "MaxMem=2048\n"
                                "SampleRate=250\n"
                                "HardDrives=2\n"
                                "MaxTasks=80\n"
                                "LargestBlock=512\n"
                                "\n"
                                "[Other]\n"
                                "; keep me\n"
                                "Key=value\n";

// Gives each test its own profile folder, fresh fake readings, a cleared window layer and zeroed
// settings. The usual course is load(), then a WhileOpen with the user's actions, then runSetup(),
// and last the checks on the file and on Settings.
class SetupTest : public testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<ProfileFolder>();
        pelmar::fake::install();
        pelmar::testing::resetUser();
        Settings = SETTINGS{};
    }

    void TearDown() override {
        // Windows go first, while the readings and the profile folder they may use are still in
        // place.
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
        folder.reset();
    }

    // Without a profile no file is written, so LoadSettings falls back to the program's defaults.
    // Tests call this before opening the dialog, because the fields show what Settings holds.
    void load(const char* profile = nullptr) {
        if (profile)
            folder->write(profile);
        LoadSettings();
    }

    // Blocks until the dialog is closed, so the WhileOpen with the actions has to exist before the
    // call. The result is TRUE after OK and FALSE after any of the ways to cancel.
    INT runSetup() { return DialogBox(NULL, "Setup", NULL, reinterpret_cast<FARPROC>(SETUP)); }

    static std::string fieldText(HWND hDlg, INT id) {
        // Starts out empty, so a control without text gives an empty string. The buffer holds 31
        // characters, more than the numbers used here need.
        char text[32] = "";
        GetDlgItemText(hDlg, id, text, sizeof text);
        return text;
    }

    // Replaces a field's text as the user does: its mnemonic selects it,
    // the typing replaces the selection.
    static void retype(HWND hDlg, Qt::Key mnemonic, const std::string& text) {
        // Leaves the focus in the field, which is why a test can press Enter straight afterwards
        // and reach OK.
        press(hDlg, mnemonic, Qt::AltModifier);
        // With nothing to type, the selected text would stay, so Delete removes it.
        if (text.empty())
            press(hDlg, Qt::Key_Delete);
        else
            type(hDlg, text);
    }

    std::unique_ptr<ProfileFolder> folder;
};

// A profile, or null for none, and the text each field should show for it.
struct ShownRow {
    const char* name;
    const char* profile;
    const char* memory;
    const char* sampleTime;
    const char* hardDrives;
    const char* maxTasks;
    const char* largestBlock;
};

class SetupShowsTest : public SetupTest, public testing::WithParamInterface<ShownRow> {};

// Reads the fields while the dialog is open, since its controls are gone once runSetup returns.
// The rows show that unset keys appear as defaults, that 0 drives stays 0, and that 40000 and
// 60000, above the signed 16-bit range, are not shown as negative numbers.
TEST_P(SetupShowsTest, TheFieldsHoldTheSettings) {
    const ShownRow& row = GetParam();
    load(row.profile);
    std::string shown[5];
    WhileOpen steps([&](HWND hDlg) {
        shown[0] = fieldText(hDlg, ID_MAXMEM);
        shown[1] = fieldText(hDlg, ID_SAMPLETIME);
        shown[2] = fieldText(hDlg, ID_HARDDRIVES);
        shown[3] = fieldText(hDlg, ID_MAXTASKS);
        shown[4] = fieldText(hDlg, ID_LARGESTBLOCK);
        // Closes without storing; otherwise runSetup would never return.
        press(hDlg, Qt::Key_Escape);
    });
    EXPECT_EQ(runSetup(), FALSE);
    EXPECT_EQ(shown[0], row.memory);
    EXPECT_EQ(shown[1], row.sampleTime);
    EXPECT_EQ(shown[2], row.hardDrives);
    EXPECT_EQ(shown[3], row.maxTasks);
    EXPECT_EQ(shown[4], row.largestBlock);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Profiles, SetupShowsTest, testing::Values(
    ShownRow{"defaults", nullptr, "1024", "1000", "1", "50", "1024"},
    ShownRow{"stored_values", fullProfile, "2048", "250", "2", "80", "512"},
    ShownRow{"no_drives", "[PelmarGraph]\nHardDrives=0\n", "1024", "1000", "0", "50", "1024"},
    // More drives than letters: every one is an axis, and Setup shows what
    // is stored.
    ShownRow{"more_drives_than_letters", "[PelmarGraph]\nHardDrives=30\n", "1024", "1000", "30", "50",
             "1024"},
    ShownRow{"above_32767", "[PelmarGraph]\nMaxMem=40000\nSampleRate=60000\n",
             "40000", "60000", "1", "50", "1024"}),
    RowName());
// clang-format on

TEST_F(SetupTest, HardDrivesThreeIsStoredAndGivesEightAxes) {
    load();
    WhileOpen steps([](HWND hDlg) {
        // The chart has five axes besides the drives, so 3 drives give 3 + 5 = 8.
        retype(hDlg, Qt::Key_H, "3");
        QTest::mouseClick(buttonOf(hDlg, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(runSetup(), TRUE);
    EXPECT_EQ(folder->value("HardDrives"), "3");
    EXPECT_EQ(Settings.axisCount, 8);
}

// Starts without a file, so the text shows both what OK writes and in which order: all five keys,
// untouched defaults included, in the order of the fields on the form.
TEST_F(SetupTest, OkStoresEveryFieldInOrder) {
    load();
    WhileOpen steps([](HWND hDlg) { press(hDlg, Qt::Key_Return); });
    EXPECT_EQ(runSetup(), TRUE);
    EXPECT_EQ(folder->text(), "[PelmarGraph]\n"
                              "MaxMem=1024\n"
                              "LargestBlock=1024\n"
                              "SampleRate=1000\n"
                              "HardDrives=1\n"
                              "MaxTasks=50\n");
}

// A stored drive count that must survive opening Setup and pressing OK.
struct KeptRow {
    const char* name;
    const char* hardDrives; // as stored, and as OK must store it again
    WORD axisCount;         // what the chart shows
};

class SetupKeepsTest : public SetupTest, public testing::WithParamInterface<KeptRow> {};

// The axis count is the drives plus 5: 24 gives 29, 30 gives 35 and 0 gives 5. For 65535 the sum
// does not fit a WORD, so the count has to stay at 65535 instead of wrapping round to 4, while the
// profile still keeps the number as stored.
TEST_P(SetupKeepsTest, OkWithoutAnEditStoresWhatWasStored) {
    load((std::string("[PelmarGraph]\nHardDrives=") + GetParam().hardDrives + "\n").c_str());
    WhileOpen steps([](HWND hDlg) { press(hDlg, Qt::Key_Return); });
    EXPECT_EQ(runSetup(), TRUE);
    EXPECT_EQ(folder->value("HardDrives"), GetParam().hardDrives);
    EXPECT_EQ(Settings.axisCount, GetParam().axisCount);
}

INSTANTIATE_TEST_SUITE_P(HardDrives, SetupKeepsTest,
                         testing::Values(KeptRow{"within_the_letters", "24", 29},
                                         KeptRow{"more_than_the_letters", "30", 35},
                                         KeptRow{"more_than_the_axes_hold", "65535", 65535},
                                         KeptRow{"none", "0", 5}),
                         RowName());

TEST_F(SetupTest, EnterActivatesOk) {
    load();
    WhileOpen steps([](HWND hDlg) {
        // The focus is then in the edit field and not on a button, so Enter has to find the
        // default button by itself.
        retype(hDlg, Qt::Key_A, "75");
        press(hDlg, Qt::Key_Return);
    });
    EXPECT_EQ(runSetup(), TRUE);
    EXPECT_EQ(folder->value("MaxTasks"), "75");
    EXPECT_EQ(Settings.maxTasks, 75);
}

// Compares the whole file, so comments, blank lines, the other sections and the order of the keys
// must all survive. Here the keys stand in another order than OK writes them in an empty profile,
// and that order has to stay.
TEST_F(SetupTest, StoringKeepsTheRestOfTheProfile) {
    load(fullProfile);
    WhileOpen steps([](HWND hDlg) {
        retype(hDlg, Qt::Key_T, "500");
        press(hDlg, Qt::Key_Return);
    });
    runSetup();
    std::string expected = fullProfile;
    // 14 is the length of "SampleRate=250"; the new text is equally long.
    expected.replace(expected.find("SampleRate=250"), 14, "SampleRate=500");
    EXPECT_EQ(folder->text(), expected);
    EXPECT_EQ(Settings.sampleRate, 500);
}

// An empty field counts as no answer: its key and its setting keep their old values, and the four
// other fields are stored all the same. The profile and the form hold kBytes while Settings holds
// bytes, so 2048 becomes 2048 * 1024 = 2097152.
TEST_F(SetupTest, AClearedMemoryFieldLeavesMaxMemAndStoresTheOthers) {
    load(fullProfile);
    WhileOpen steps([](HWND hDlg) {
        retype(hDlg, Qt::Key_M, "");
        retype(hDlg, Qt::Key_L, "256");
        retype(hDlg, Qt::Key_T, "2000");
        retype(hDlg, Qt::Key_H, "4");
        retype(hDlg, Qt::Key_A, "90");
        press(hDlg, Qt::Key_Return);
    });
    EXPECT_EQ(runSetup(), TRUE);
    EXPECT_EQ(folder->value("MaxMem"), "2048");
    EXPECT_EQ(Settings.maxMemBytes, 2048u * 1024);
    EXPECT_EQ(folder->value("LargestBlock"), "256");
    EXPECT_EQ(Settings.largestBlockBytes, 256u * 1024);
    EXPECT_EQ(folder->value("SampleRate"), "2000");
    EXPECT_EQ(Settings.sampleRate, 2000);
    EXPECT_EQ(folder->value("HardDrives"), "4");
    EXPECT_EQ(Settings.axisCount, 9);
    EXPECT_EQ(folder->value("MaxTasks"), "90");
    EXPECT_EQ(Settings.maxTasks, 90);
}

TEST_F(SetupTest, AClearedMemoryFieldInAnEmptyProfileWritesNoMaxMem) {
    load();
    WhileOpen steps([](HWND hDlg) {
        retype(hDlg, Qt::Key_M, "");
        press(hDlg, Qt::Key_Return);
    });
    runSetup();
    // The key must be absent, which differs from being there with an empty or zero value.
    EXPECT_EQ(folder->value("MaxMem"), std::nullopt);
    // The default of 1024 kBytes stays in force: 1024 * 1024 bytes.
    EXPECT_EQ(Settings.maxMemBytes, 1048576u);
    EXPECT_EQ(folder->value("LargestBlock"), "1024");
    EXPECT_EQ(folder->value("SampleRate"), "1000");
    EXPECT_EQ(folder->value("HardDrives"), "1");
    EXPECT_EQ(folder->value("MaxTasks"), "50");
}

// A bad entry for one field, and the stored value its key must keep.
struct InvalidRow {
    const char* name;
    Qt::Key mnemonic;
    const char* typed;
    const char* key; // keeps its stored value
    const char* kept;
};

class InvalidFieldTest : public SetupTest, public testing::WithParamInterface<InvalidRow> {};

// A field is taken as a whole or not at all: "1.5" must not be stored as 1, nor "3 " as 3. 65536
// is one more than a WORD can hold. The result is still TRUE, because a bad field does not keep
// the dialog open.
TEST_P(InvalidFieldTest, IsSkippedSilentlyAndTheOthersAreStored) {
    const InvalidRow& row = GetParam();
    load(fullProfile);
    WhileOpen steps([&](HWND hDlg) {
        // The second edit goes to Max. Tasks, unless that is the field under test; then Hard
        // Drives takes its place, so the valid entry never overwrites the invalid one.
        retype(hDlg, row.mnemonic, row.typed);
        // One valid change elsewhere shows the others are still stored.
        retype(hDlg, row.mnemonic == Qt::Key_A ? Qt::Key_H : Qt::Key_A,
               row.mnemonic == Qt::Key_A ? "5" : "99");
        press(hDlg, Qt::Key_Return);
    });
    EXPECT_EQ(runSetup(), TRUE);
    EXPECT_EQ(folder->value(row.key), row.kept);
    if (row.mnemonic == Qt::Key_A)
        EXPECT_EQ(folder->value("HardDrives"), "5");
    else
        EXPECT_EQ(folder->value("MaxTasks"), "99");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, InvalidFieldTest, testing::Values(
    InvalidRow{"letters_in_sample_time", Qt::Key_T, "fast", "SampleRate", "250"},
    InvalidRow{"minus_in_max_tasks", Qt::Key_A, "-5", "MaxTasks", "80"},
    InvalidRow{"trailing_blank_in_hard_drives", Qt::Key_H, "3 ", "HardDrives", "2"},
    InvalidRow{"too_large_for_largest_block", Qt::Key_L, "65536", "LargestBlock", "512"},
    InvalidRow{"decimal_in_max_memory", Qt::Key_M, "1.5", "MaxMem", "2048"}),
    RowName());
// clang-format on

struct MnemonicRow {
    const char* name;
    Qt::Key letter;
    const char* key;
};

// Checks the letters in the labels by the key that ends up in the profile, so a label standing
// before the wrong field is noticed.
class SetupMnemonicTest : public SetupTest, public testing::WithParamInterface<MnemonicRow> {};

TEST_P(SetupMnemonicTest, ReachesItsField) {
    load();
    WhileOpen steps([](HWND hDlg) {
        // From Cancel, a mnemonic that does not work cannot pass by luck: the focus would stay
        // there, Enter would cancel, and the key would be missing from the empty profile.
        SetFocus(GetDlgItem(hDlg, IDCANCEL)); // start away from every field
        retype(hDlg, GetParam().letter, "7");
        press(hDlg, Qt::Key_Return);
    });
    runSetup();
    EXPECT_EQ(folder->value(GetParam().key), "7");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Labels, SetupMnemonicTest, testing::Values(
    MnemonicRow{"alt_m_max_memory", Qt::Key_M, "MaxMem"},
    MnemonicRow{"alt_l_largest_block", Qt::Key_L, "LargestBlock"},
    MnemonicRow{"alt_t_sample_time", Qt::Key_T, "SampleRate"},
    MnemonicRow{"alt_h_hard_drives", Qt::Key_H, "HardDrives"},
    MnemonicRow{"alt_a_max_tasks", Qt::Key_A, "MaxTasks"}),
    RowName());
// clang-format on

struct CancelRow {
    // A way of leaving the dialog, held as a function so that mouse, keyboard and window closing
    // can share one test.
    const char* name;
    std::function<void(HWND)> cancel;
};

class CancelTest : public SetupTest, public testing::WithParamInterface<CancelRow> {};

// Two fields are edited first, so there is something that could wrongly be stored. Each way must
// end in FALSE and leave both the file and the settings as they were.
TEST_P(CancelTest, AfterEditingStoresNothing) {
    load(fullProfile);
    // A copy taken after loading, since Settings itself is what a faulty cancel would change.
    const SETTINGS before = Settings;
    WhileOpen steps([](HWND hDlg) {
        retype(hDlg, Qt::Key_M, "4096");
        retype(hDlg, Qt::Key_H, "6");
        GetParam().cancel(hDlg);
    });
    EXPECT_EQ(runSetup(), FALSE);
    EXPECT_EQ(folder->text(), fullProfile);
    EXPECT_EQ(Settings.maxMemBytes, before.maxMemBytes);
    EXPECT_EQ(Settings.largestBlockBytes, before.largestBlockBytes);
    EXPECT_EQ(Settings.sampleRate, before.sampleRate);
    EXPECT_EQ(Settings.axisCount, before.axisCount);
    EXPECT_EQ(Settings.maxTasks, before.maxTasks);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, CancelTest, testing::Values(
    CancelRow{"cancel_button", [](HWND hDlg) {
        QTest::mouseClick(buttonOf(hDlg, IDCANCEL), Qt::LeftButton); }},
    CancelRow{"escape_key", [](HWND hDlg) { press(hDlg, Qt::Key_Escape); }},
    CancelRow{"enter_on_cancel", [](HWND hDlg) {
        // Enter presses the button that has the focus, so here it means Cancel even though OK is
        // the default button.
        SetFocus(GetDlgItem(hDlg, IDCANCEL));
        press(hDlg, Qt::Key_Return); }},
    CancelRow{"window_closed", [](HWND hDlg) { dialogOf(hDlg).window()->close(); }}),
    RowName());
// clang-format on

TEST_F(SetupTest, AnEmptyProfileStaysEmptyOnCancel) {
    load();
    WhileOpen steps([](HWND hDlg) { press(hDlg, Qt::Key_Escape); });
    runSetup();
    // Cancel must not even create the file, which load() without a profile leaves absent.
    EXPECT_FALSE(std::filesystem::exists(folder->winIni()));
}

// 40000 is above 32767, so reading the field as a signed 16-bit number would spoil it. In bytes it
// is 40000 * 1024 = 40960000, which needs the wider type of maxMemBytes.
TEST_F(SetupTest, LargeNumbersAreStoredAsTyped) {
    load();
    WhileOpen steps([](HWND hDlg) {
        retype(hDlg, Qt::Key_M, "40000");
        press(hDlg, Qt::Key_Return);
    });
    runSetup();
    EXPECT_EQ(folder->value("MaxMem"), "40000");
    EXPECT_EQ(Settings.maxMemBytes, 40000u * 1024);
}

// Calls the procedure directly, without a window. FALSE tells the dialog manager that the message
// was not handled, so an unknown command, a timer and WM_CLOSE are left to the manager's own
// treatment.
TEST(SetupProcedure, AnswersFalseForWhatItDoesNotHandle) {
    EXPECT_EQ(SETUP(NULL, WM_COMMAND, 9999, 0), FALSE);
    EXPECT_EQ(SETUP(NULL, WM_TIMER, 1, 0), FALSE);
    EXPECT_EQ(SETUP(NULL, WM_CLOSE, 0, 0), FALSE);
}

} // namespace
