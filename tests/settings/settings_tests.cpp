// The Settings record against a real WIN.INI in a folder of the test's own.
#include "settings.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Each test has a Windows directory of its own and starts from an empty
// record.
class SettingsTest : public testing::Test {
protected:
    // Settings is a global that outlives each test, so it is zeroed here. A default seen after
    // LoadSettings() was therefore put there by that call and not left over from an earlier test.
    void SetUp() override { Settings = SETTINGS{}; }

    // GoogleTest builds a new fixture object for each test, so the folder is made before SetUp()
    // runs and no test sees another's WIN.INI.
    pelmar::testing::WindowsFolder folder{"pelmar-settings"};
};

// The byte fields default to 1024 KB, 1024 * 1024 = 1048576. The six axes are the five fixed ones
// plus one for the default hard drive.
TEST_F(SettingsTest, EmptyProfileGivesTheDefaults) {
    LoadSettings();
    EXPECT_EQ(Settings.maxMemBytes, 1048576u);
    EXPECT_EQ(Settings.largestBlockBytes, 1048576u);
    EXPECT_EQ(Settings.sampleRate, 1000);
    EXPECT_EQ(Settings.axisCount, 6);
    EXPECT_EQ(Settings.maxTasks, 50);
    EXPECT_FALSE(Settings.alertWhenRed);
    EXPECT_FALSE(fs::exists(folder.winIni())) << "loading writes nothing";
}

// Both keys are real ones under a foreign header. Were the section ignored, they would give
// 4194304 bytes and 8 axes in place of the defaults.
TEST_F(SettingsTest, OtherSectionsDoNotCount) {
    folder.write("[Other]\nMaxMem=4096\nHardDrives=3\n");
    LoadSettings();
    EXPECT_EQ(Settings.maxMemBytes, 1048576u);
    EXPECT_EQ(Settings.axisCount, 6);
}

// --- Loading one key ------------------------------------------------------

struct LoadRow {
    const char* name;
    // The key lines below the section header. Several keys are parted by line breaks; the test
    // adds the header and the last line break.
    const char* profile;
    // Filled by position, so the values must follow the order in which SETTINGS declares its
    // fields.
    SETTINGS expected; // maxMem, largestBlock, sampleRate, axisCount, maxTasks, hardDrives,
                       // alertWhenRed
};

class LoadTest : public SettingsTest, public testing::WithParamInterface<LoadRow> {};

// Compares the whole record for every row, so a key that sets its own field correctly but disturbs
// another one fails too.
TEST_P(LoadTest, FillsTheRecordInWorkingUnits) {
    folder.write(std::string("[PelmarGraph]\n") + GetParam().profile + "\n");
    LoadSettings();
    const SETTINGS& expected = GetParam().expected;
    EXPECT_EQ(Settings.maxMemBytes, expected.maxMemBytes);
    EXPECT_EQ(Settings.largestBlockBytes, expected.largestBlockBytes);
    EXPECT_EQ(Settings.sampleRate, expected.sampleRate);
    EXPECT_EQ(Settings.axisCount, expected.axisCount);
    EXPECT_EQ(Settings.maxTasks, expected.maxTasks);
    EXPECT_EQ(Settings.hardDrives, expected.hardDrives);
    EXPECT_EQ(Settings.alertWhenRed, expected.alertWhenRed);
}

// The default of both memory fields in bytes, for the rows whose profile leaves one or both keys
// out.
constexpr DWORD kDefaultBytes = 1048576;

// Memory keys are in KB and the record in bytes: 40000 * 1024 = 40960000, which a signed 16-bit
// reading would turn negative. HardDrives adds five axes, 3 giving 8, but 65535 + 5 does not fit
// 16 bits, so the axis count stops at 65535 while hardDrives keeps the user's number. AlertWhenRed
// is on for the number 1 alone; 2, -1, a word and an empty value all leave it off.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoadTest,
    testing::Values(
        LoadRow{"MaxMem4096", "MaxMem=4096", {4194304, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"MaxMemZero", "MaxMem=0", {0, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"MaxMemAbove32767IsUnsigned",
                "MaxMem=40000",
                {40960000, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{
            "LargestBlock512", "LargestBlock=512", {kDefaultBytes, 524288, 1000, 6, 50, 1, FALSE}},
        LoadRow{"LargestBlockLargest",
                "LargestBlock=65535",
                {kDefaultBytes, 67107840, 1000, 6, 50, 1, FALSE}},
        LoadRow{"SampleRate250",
                "SampleRate=250",
                {kDefaultBytes, kDefaultBytes, 250, 6, 50, 1, FALSE}},
        LoadRow{"SampleRateAbove32767IsUnsigned",
                "SampleRate=50000",
                {kDefaultBytes, kDefaultBytes, 50000, 6, 50, 1, FALSE}},
        LoadRow{"HardDrivesZeroGivesFiveAxes",
                "HardDrives=0",
                {kDefaultBytes, kDefaultBytes, 1000, 5, 50, 0, FALSE}},
        LoadRow{"HardDrivesThree",
                "HardDrives=3",
                {kDefaultBytes, kDefaultBytes, 1000, 8, 50, 3, FALSE}},
        LoadRow{"HardDrivesTwentyFourIsCToZ",
                "HardDrives=24",
                {kDefaultBytes, kDefaultBytes, 1000, 29, 50, 24, FALSE}},
        LoadRow{"HardDrivesBeyondZAreAxesToo",
                "HardDrives=25",
                {kDefaultBytes, kDefaultBytes, 1000, 30, 50, 25, FALSE}},
        LoadRow{"HardDrivesLargestStopAtTheLargestAxisCount",
                "HardDrives=65535",
                {kDefaultBytes, kDefaultBytes, 1000, 65535, 50, 65535, FALSE}},
        LoadRow{"MaxTasks10", "MaxTasks=10", {kDefaultBytes, kDefaultBytes, 1000, 6, 10, 1, FALSE}},
        LoadRow{"MaxTasksLargest",
                "MaxTasks=65535",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 65535, 1, FALSE}},
        LoadRow{"KeyNamesIgnoreCase", "maxmem=2", {2048, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"AlertWhenRedOne",
                "AlertWhenRed=1",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, TRUE}},
        LoadRow{"AlertWhenRedZero",
                "AlertWhenRed=0",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"AlertWhenRedTwoIsOff",
                "AlertWhenRed=2",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"AlertWhenRedWordIsOff",
                "AlertWhenRed=yes",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"AlertWhenRedEmptyIsOff",
                "AlertWhenRed=",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"AlertWhenRedNegativeIsOff",
                "AlertWhenRed=-1",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, FALSE}},
        LoadRow{"AlertWhenRedKeyIgnoresCase",
                "alertwhenred=1",
                {kDefaultBytes, kDefaultBytes, 1000, 6, 50, 1, TRUE}},
        LoadRow{"AlertWhenRedLeavesTheOtherKeys",
                "AlertWhenRed=1\nMaxTasks=10\nHardDrives=0",
                {kDefaultBytes, kDefaultBytes, 1000, 5, 10, 0, TRUE}}),
    RowName());

// --- Storing --------------------------------------------------------------

TEST_F(SettingsTest, StoreMaxMemWritesItsTextAndSetsBytes) {
    // No profile exists yet and nothing was loaded, so the store itself has to create the section
    // and set the field: 2048 * 1024 = 2097152.
    StoreSetting("MaxMem", 2048);
    EXPECT_EQ(folder.text(), "[PelmarGraph]\nMaxMem=2048\n");
    EXPECT_EQ(Settings.maxMemBytes, 2097152u);
}

// Loading first fills the record with defaults, so a store that touched a neighbouring field would
// show up against them.
TEST_F(SettingsTest, StoreChangesOnlyItsOwnField) {
    LoadSettings();
    StoreSetting("MaxTasks", 80);
    EXPECT_EQ(Settings.maxTasks, 80);
    EXPECT_EQ(Settings.maxMemBytes, 1048576u);
    EXPECT_EQ(Settings.largestBlockBytes, 1048576u);
    EXPECT_EQ(Settings.sampleRate, 1000);
    EXPECT_EQ(Settings.axisCount, 6);
}

// The whole text is compared: the comment, the foreign section and the blank line must survive,
// and a new key goes at the end of its own section.
TEST_F(SettingsTest, StoreAlertWhenRedWritesOneOrZeroAndKeepsTheRest) {
    folder.write("; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\n");
    LoadSettings();
    StoreSetting(KEY_ALERTWHENRED, 1);
    EXPECT_TRUE(Settings.alertWhenRed);
    EXPECT_EQ(folder.text(),
              "; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\nAlertWhenRed=1\n");
    // The key is in the profile by now, so its value changes in place; a second AlertWhenRed line
    // would fail the comparison.
    StoreSetting(KEY_ALERTWHENRED, 0);
    EXPECT_FALSE(Settings.alertWhenRed);
    EXPECT_EQ(folder.text(),
              "; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\nAlertWhenRed=0\n");
    EXPECT_EQ(Settings.sampleRate, 500);
    EXPECT_EQ(Settings.axisCount, 6);
}

TEST_F(SettingsTest, StoreKeepsTheRestOfTheProfile) {
    folder.write("; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=500\n");
    StoreSetting("SampleRate", 2000);
    EXPECT_EQ(folder.text(), "; desktop\n[windows]\nload=\n\n[PelmarGraph]\nSampleRate=2000\n");
}

// One count of drives and the axis count that both ways into the record, storing and loading, must
// give for it.
struct DriveCountRow {
    const char* name;
    WORD hardDrives;
    WORD axisCount; // HardDrives + 5 where it fits 16 bits, else the largest count
};

class DriveCountTest : public SettingsTest, public testing::WithParamInterface<DriveCountRow> {};

// Every drive the user gives is an axis, also past Z:; the count the user
// gave is kept, in the profile and the record, whether stored or loaded.
TEST_P(DriveCountTest, GivesAnAxisForEveryDrive) {
    const DriveCountRow& row = GetParam();
    StoreSetting("HardDrives", row.hardDrives);
    EXPECT_EQ(folder.text(), "[PelmarGraph]\nHardDrives=" + std::to_string(row.hardDrives) + "\n");
    EXPECT_EQ(Settings.hardDrives, row.hardDrives);
    EXPECT_EQ(Settings.axisCount, row.axisCount) << "stored";
    // Zeroed between the two halves, so that the values checked next come from the profile and not
    // from the store above.
    Settings = SETTINGS{};
    LoadSettings();
    EXPECT_EQ(Settings.hardDrives, row.hardDrives);
    EXPECT_EQ(Settings.axisCount, row.axisCount) << "loaded";
}

// 65530 + 5 = 65535 is the last sum that fits a WORD. With 65531 the sum is 65536, which would
// wrap to 0, so the count stays at 65535 from there on.
INSTANTIATE_TEST_SUITE_P(Drives, DriveCountTest,
                         testing::Values(DriveCountRow{"None", 0, 5}, DriveCountRow{"CToZ", 24, 29},
                                         DriveCountRow{"PastZ", 26, 31},
                                         DriveCountRow{"Thirty", 30, 35},
                                         DriveCountRow{"AThousand", 1000, 1005},
                                         DriveCountRow{"LargestThatFits", 65530, 65535},
                                         DriveCountRow{"OneTooMany", 65531, 65535},
                                         DriveCountRow{"Largest", 65535, 65535}),
                         RowName());

// The store must match the key without regard to case when it picks the field, not just when it
// writes the profile: 16 * 1024 = 16384 both at once and after a fresh load.
TEST_F(SettingsTest, StoreWithAKeyInOtherCaseSetsTheField) {
    StoreSetting("largestblock", 16);
    EXPECT_EQ(Settings.largestBlockBytes, 16384u);
    Settings = SETTINGS{};
    LoadSettings();
    EXPECT_EQ(Settings.largestBlockBytes, 16384u);
}

// To the Windows profile functions a null key name stands for the whole section, so passing it on
// would delete both keys written here.
TEST_F(SettingsTest, StoreWithoutAKeyLeavesTheProfileAlone) {
    const std::string before = "[PelmarGraph]\nMaxMem=2048\nMaxTasks=9\n";
    folder.write(before);
    StoreSetting(nullptr, 7);
    EXPECT_EQ(folder.text(), before);
}

// --- Round trips of the whole 16-bit range ---------------------------------

struct RoundTripRow {
    const char* name;
    const char* key;
    WORD value;
    // Spelled out apart from value, so that a number written as signed shows: 40000 would come out
    // as -25536.
    const char* text;
};

class RoundTripTest : public SettingsTest, public testing::WithParamInterface<RoundTripRow> {};

// The field a key sets, in the key's own units.
DWORD fieldOf(const char* key) {
    // Made a std::string so that the comparisons below look at the characters and not at the
    // pointers.
    const std::string name = key;
    // The record holds bytes; shifting right by 10 divides by 1024 and gives back the KB of the
    // key.
    if (name == "MaxMem")
        return Settings.maxMemBytes >> 10;
    if (name == "LargestBlock")
        return Settings.largestBlockBytes >> 10;
    if (name == "SampleRate")
        return Settings.sampleRate;
    // Undoes the five added axes. This holds up to 65530 drives, above which the axis count is
    // capped and the number given can't be recovered from it.
    if (name == "HardDrives")
        return Settings.axisCount - 5u;
    // Every other key ends up here, so a row with a new key needs a branch of its own above.
    return Settings.maxTasks;
}

// Checks the text, the field after the store and the field after a load into a zeroed record, so
// an error made alike by both paths is still caught by the comparison with the row's value.
TEST_P(RoundTripTest, StoredValueReadsBackAsTheSameNumber) {
    const RoundTripRow& row = GetParam();
    StoreSetting(row.key, row.value);
    EXPECT_EQ(folder.text(), std::string("[PelmarGraph]\n") + row.key + "=" + row.text + "\n");
    const DWORD stored = fieldOf(row.key);
    Settings = SETTINGS{};
    LoadSettings();
    EXPECT_EQ(fieldOf(row.key), stored);
    EXPECT_EQ(stored, row.value);
}

// The values lie on both sides of 32767, the largest signed 16-bit number, where a signed
// conversion on either path would first go wrong.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundTripTest,
    testing::Values(RoundTripRow{"MaxMemZero", "MaxMem", 0, "0"},
                    RoundTripRow{"MaxMemLargestSigned", "MaxMem", 32767, "32767"},
                    RoundTripRow{"MaxMemSmallestAboveSigned", "MaxMem", 32768, "32768"},
                    RoundTripRow{"MaxMemLargest", "MaxMem", 65535, "65535"},
                    RoundTripRow{"LargestBlockAboveSigned", "LargestBlock", 40000, "40000"},
                    RoundTripRow{"SampleRateAboveSigned", "SampleRate", 32768, "32768"},
                    RoundTripRow{"SampleRateLargest", "SampleRate", 65535, "65535"},
                    RoundTripRow{"HardDrivesTwo", "HardDrives", 2, "2"},
                    RoundTripRow{"MaxTasksAboveSigned", "MaxTasks", 50000, "50000"}),
    RowName());

} // namespace
