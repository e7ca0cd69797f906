// DOS drive letters: SYSTEM.INI's [drives] section or the readings' drive
// directories, looked at once per turn of the message loop; and the counts
// of function 36h.
#include "dos.h"
#include "drive_letters.h"
#include "fake_readings.h"
#include "profile.h"
#include "profile_testing.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pelmar::fake::FakeReadings;
using pelmar::testing::CountedOpens;
using pelmar::testing::Installed;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::WindowsFolder;

// Drives are numbered from A: as 1, so Q is 17 and R is 18. Number 0 stands for the current
// directory.
constexpr unsigned driveC = 3;
constexpr unsigned driveQ = 17;
constexpr unsigned driveR = 18;

// Fake readings, a Windows directory of the test's own and a directory that
// SYSTEM.INI can map a letter to.
class DriveLetterTest : public testing::Test {
protected:
    // Only C: and the mapped directory are given space in the fake. The turn is advanced last, so
    // that nothing looked at by an earlier test is still in use when the test asks its first
    // question.
    void SetUp() override {
        fake = &pelmar::fake::install();
        fake->drives[driveC] = {8, 10000, 512, 40000};
        fake->directorySpaces[mapped()] = {1 << 20, 1 << 19};
        pelmar::dos::nextTurn();
    }
    void TearDown() override {
        // The turn ends while the test's readings are still installed, so a round that is open is
        // ended on the readings it was opened on.
        pelmar::dos::nextTurn();
        pelmar::installReadings(nullptr);
    }

    // SetUp uses this string as the key of the space it gives the fake, so a mapping must spell
    // the directory the same way to be answered.
    std::string mapped() const { return (windows.root() / "mapped").string(); }
    fs::path systemIni() const { return windows.windowsDir() / "SYSTEM.INI"; }
    void writeSystemIni(const std::string& text) const {
        fs::create_directories(windows.windowsDir());
        // Opening the stream empties an older file, and the temporary stream is closed at the end
        // of the statement, so the text is on file before the next question.
        std::ofstream(systemIni()) << text;
    }
    // The text ends inside the section, so key lines appended to it are further drives.
    std::string mapping(char letter) const {
        return std::string("[drives]\n") + letter + "=" + mapped() + "\n";
    }

    // Asking also counts as a question of the current turn, so some tests call this only for that
    // effect and ignore the result.
    static bool answers(unsigned drive) {
        DISKFREESPACE dfs{};
        return DosGetDiskFreeSpace(static_cast<BYTE>(drive), &dfs) == TRUE;
    }

    WindowsFolder windows{"pelmar-drives"};
    // Points at the readings installed last. A test that installs others must set it again,
    // because the ones before are gone.
    FakeReadings* fake = nullptr;
};

TEST_F(DriveLetterTest, WithoutSystemIniTheLettersAreTheReadingsDirectories) {
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC), pelmar::fake::driveDirectoryOf(driveC));
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 1), pelmar::fake::driveDirectoryOf(driveC + 1));
    EXPECT_EQ(pelmar::dos::driveDirectory(0), ".") << "drive 0 is the current directory";
    EXPECT_EQ(pelmar::dos::driveDirectory(1), std::nullopt) << "A:";
    EXPECT_EQ(pelmar::dos::driveDirectory(27), std::nullopt) << "after Z:";
    DISKFREESPACE dfs{};
    // The four numbers set for C: in SetUp come back unchanged, each in its own field.
    ASSERT_TRUE(DosGetDiskFreeSpace(driveC, &dfs));
    EXPECT_EQ(dfs.sectorsPerCluster, 8);
    EXPECT_EQ(dfs.availableClusters, 10000);
    EXPECT_EQ(dfs.bytesPerSector, 512);
    EXPECT_EQ(dfs.totalClusters, 40000);
}

TEST_F(DriveLetterTest, ASectionNamesEveryDrive) {
    // The section maps Q:, gives S: an empty value, and sends R: to a directory the fake has no
    // space for. These are three different outcomes: an answer, no directory at all, and a
    // directory that cannot be asked.
    writeSystemIni("[boot]\nshell=progman.exe\n\n" + mapping('Q') + "s:=\nR=" + mapped() +
                   "-missing\n");
    EXPECT_EQ(pelmar::dos::driveDirectory(driveQ), mapped());
    EXPECT_TRUE(answers(driveQ));
    // One section is enough to hide the readings' own drives, even for letters it does not
    // mention.
    EXPECT_FALSE(answers(driveC)) << "C: is not in the section";
    EXPECT_FALSE(answers(driveR)) << "R:'s directory cannot be asked";
    EXPECT_EQ(pelmar::dos::driveDirectory(driveR + 1), std::nullopt) << "S: names no directory";
}

TEST_F(DriveLetterTest, ASystemIniOfAnotherUserMapsNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    writeSystemIni(mapping('Q'));
    // The owner is changed before the first question, since that is when the file is looked at.
    // The file is then treated as absent, so C: answers again and Q: does not.
    ASSERT_EQ(::chown(systemIni().c_str(), 65534, 65534), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(answers(driveQ)) << "a mapping from another user's file";
    EXPECT_TRUE(answers(driveC)) << "C: is the readings' first directory without the file";
    // Ignoring the file must leave some message on stderr; its wording is not checked.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// --- Changes, seen at the next turn -----------------------------------------

enum class Change { writtenInPlace, replaced, removed };

struct ChangeRow {
    const char* name;
    Change change;
};

class SystemIniChangeTest : public DriveLetterTest,
                            public testing::WithParamInterface<ChangeRow> {};

TEST_P(SystemIniChangeTest, IsSeenAtTheNextTurn) {
    writeSystemIni(mapping('Q'));
    // This question makes the mapping known before the file changes, so the later checks show that
    // it is looked at again.
    ASSERT_TRUE(answers(driveQ));
    EXPECT_FALSE(answers(driveR));

    // Writing in place keeps the same file under the name, while a rename puts a different one
    // there. Both must be noticed, as must the name disappearing.
    switch (GetParam().change) {
    case Change::writtenInPlace:
        writeSystemIni(mapping('R'));
        break;
    case Change::replaced:
        std::ofstream(systemIni().string() + ".new") << mapping('R');
        // The new file is already complete and closed, so the rename swaps it in as a whole.
        fs::rename(systemIni().string() + ".new", systemIni());
        break;
    case Change::removed:
        fs::remove(systemIni());
        break;
    }
    pelmar::dos::nextTurn();
    EXPECT_FALSE(answers(driveQ)) << "Q: is no longer mapped";
    const bool removed = GetParam().change == Change::removed;
    // After either rewrite R: answers and C: does not. After the removal it is the other way
    // round, because without a section the readings' directories count again.
    EXPECT_EQ(answers(driveR), !removed) << "R: is mapped now";
    EXPECT_EQ(answers(driveC), removed) << "C: is the readings' first directory without the file";
}

INSTANTIATE_TEST_SUITE_P(SystemIni, SystemIniChangeTest,
                         testing::Values(ChangeRow{"WrittenInPlace", Change::writtenInPlace},
                                         ChangeRow{"ReplacedByRename", Change::replaced},
                                         ChangeRow{"Removed", Change::removed}),
                         RowName());

TEST_F(DriveLetterTest, AFileCreatedAfterTheFirstLookCounts) {
    // This first look finds no file. The test shows that such a result is held only until a later
    // turn finds one.
    ASSERT_TRUE(answers(driveC));
    writeSystemIni(mapping('Q'));
    pelmar::dos::nextTurn();
    EXPECT_TRUE(answers(driveQ));
    EXPECT_FALSE(answers(driveC));
}

TEST_F(DriveLetterTest, AnotherWindowsDirectoryIsLookedAtInTheNextTurn) {
    writeSystemIni(mapping('Q'));
    ASSERT_TRUE(answers(driveQ));
    pelmar::testing::TempFolder other;
    // The Windows directory now lies in an empty folder without SYSTEM.INI, so the readings'
    // directories apply. The variable's guard is declared after the folder and is therefore
    // destroyed before it.
    pelmar::testing::ScopedEnv home("XDG_CONFIG_HOME", other.path().string());
    pelmar::dos::nextTurn();
    EXPECT_FALSE(answers(driveQ));
    EXPECT_TRUE(answers(driveC));
}

// --- How often SYSTEM.INI is read ------------------------------------------

enum class Stamp { none, justWritten, future };

struct ReadRow {
    const char* name;
    // For none no file is written, justWritten keeps the time of the write itself, and future
    // moves the time ahead.
    Stamp stamp;
    // Before the turn of this index (0 for none), the file is written again
    // with the same stamp kind.
    int rewriteBeforeTurn;
    // Opens of SYSTEM.INI, with every drive C: to Z: asked each turn.
    std::vector<std::uint64_t> readsPerTurn;
};

// The length of readsPerTurn is also the number of turns a row plays, so its entries and
// rewriteBeforeTurn count from the same turn 0.
class SystemIniReadTest : public DriveLetterTest, public testing::WithParamInterface<ReadRow> {
protected:
    void write(Stamp stamp, char letter) const {
        writeSystemIni(mapping(letter));
        if (stamp == Stamp::future) {
            // An hour ahead, as after a copy from a machine whose clock runs
            // fast.
            timespec times[2]{};
            ::clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec += 3600;
            // utimensat takes the access time first and the modification time second; both get the
            // same moment.
            times[1] = times[0];
            ASSERT_EQ(::utimensat(AT_FDCWD, systemIni().c_str(), times, 0), 0);
        }
    }
};

TEST_P(SystemIniReadTest, AtMostOncePerTurnAndNotAgainOnceSettled) {
    const ReadRow& row = GetParam();
    if (row.stamp != Stamp::none) {
        write(row.stamp, 'Q');
    } else {
        // A Windows directory without SYSTEM.INI: a look tries to open it.
        fs::create_directories(windows.windowsDir());
    }
    std::vector<std::uint64_t> reads;
    for (int turn = 0; turn < static_cast<int>(row.readsPerTurn.size()); ++turn) {
        // Index 0 means no rewrite, so a row cannot ask for one before the first turn.
        if (turn > 0 && turn == row.rewriteBeforeTurn) {
            write(row.stamp, 'R');
        }
        pelmar::dos::nextTurn();
        // The counter lives for one pass of the loop, so each turn is counted from zero and the
        // writes above are not included.
        const Installed<CountedOpens> counted;
        // This asks 24 drives, C: to Z:, so a count of 1 shows that they shared a single read.
        for (unsigned drive = driveC; drive <= pelmar::dos::driveZ; ++drive) {
            answers(drive);
        }
        reads.push_back(counted.opens());
    }
    EXPECT_EQ(reads, row.readsPerTurn);
    if (row.stamp != Stamp::none) {
        const bool rewritten = row.rewriteBeforeTurn > 0;
        // The question comes without a new turn, so it uses what the loop read last. In the row
        // future_rewritten turns 0 and 1 read Q, turn 2 reads nothing, and turns 3 and 4 read R.
        EXPECT_TRUE(answers(rewritten ? driveR : driveQ)) << "the mapping read last is used";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stamps, SystemIniReadTest, testing::Values(
    // Too recent to rule out an edit within the file system's clock tick:
    // looked at again every turn, but once for all the drives.
    ReadRow{"just_written", Stamp::justWritten, 0, {1, 1, 1, 1}},
    // A stamp in the future never grows old: two equal readings settle it.
    ReadRow{"future", Stamp::future, 0, {1, 1, 0, 0, 0}},
    // A settled file that is written again is read again, and settles again.
    ReadRow{"future_rewritten", Stamp::future, 3, {1, 1, 0, 1, 1, 0}},
    // No file: one look (an open that fails), and none again until one
    // appears.
    ReadRow{"no_file", Stamp::none, 0, {1, 0, 0}}),
    RowName());
// clang-format on

// --- One round of questions per turn ----------------------------------------

constexpr unsigned driveD = 4;
constexpr unsigned driveE = 5;

// Every drive from first to Z:.
std::vector<unsigned> drivesFrom(unsigned first) {
    // Starting from C: this gives 24 numbers, 3 to 26, in rising order.
    std::vector<unsigned> drives;
    for (unsigned drive = first; drive <= pelmar::dos::driveZ; ++drive) {
        drives.push_back(drive);
    }
    return drives;
}

struct RoundRow {
    const char* name;
    std::vector<std::vector<unsigned>> earlierTurns; // the drives each asked about
    unsigned firstQuestion;                          // of the turn looked at
    std::vector<unsigned> namedAhead;
};

class DriveRoundTest : public DriveLetterTest, public testing::WithParamInterface<RoundRow> {
protected:
    // The readings are asked by directory and not by letter, so the expected drives are turned
    // into the fake's directories. The order is kept, because the comparison depends on it.
    static std::vector<std::string> directoriesOf(const std::vector<unsigned>& drives) {
        std::vector<std::string> directories;
        for (const unsigned drive : drives) {
            directories.push_back(pelmar::fake::driveDirectoryOf(drive));
        }
        return directories;
    }
};

TEST_P(DriveRoundTest, FirstQuestionOfATurnNamesTheTurnsDrivesAhead) {
    const auto& row = GetParam();
    unsigned roundsOpened = 0;
    for (const auto& turn : row.earlierTurns) {
        for (const unsigned drive : turn) {
            answers(drive);
        }
        // A turn in which no drive is asked opens no round, so it adds nothing to the count and
        // has none to end.
        roundsOpened += turn.empty() ? 0 : 1;
        pelmar::dos::nextTurn();
    }
    EXPECT_EQ(fake->endedRounds, roundsOpened) << "each round ends with its turn";
    answers(row.firstQuestion);
    // A second question in the same turn must not open another round, even when the drive was not
    // named ahead: the row starting at E: leaves C: out.
    answers(driveC);
    ASSERT_EQ(fake->roundsAskedAhead.size(), roundsOpened + 1) << "one round per turn";
    EXPECT_EQ(fake->roundsAskedAhead.back(), directoriesOf(row.namedAhead));
}

// The last turn's drives come first, in the order first asked and without repeats, and the drive
// asked now is added if missing. After a turn that asked only D:, a question about C: names D: and
// then C:. An empty turn leaves the earlier list standing.
INSTANTIATE_TEST_SUITE_P(
    Turns, DriveRoundTest,
    testing::Values(
        RoundRow{"FirstTurnNamesEveryDriveFromC", {}, driveC, drivesFrom(driveC)},
        RoundRow{"FirstTurnNamesEveryDriveFromTheOneAsked", {}, driveE, drivesFrom(driveE)},
        RoundRow{"LaterTurnsNameTheDrivesOfTheLast",
                 {{driveC, driveD, driveE}},
                 driveC,
                 {driveC, driveD, driveE}},
        RoundRow{
            "ATurnWithoutDrivesChangesNothing", {{driveC, driveD}, {}}, driveC, {driveC, driveD}},
        RoundRow{"OnlyTheLastTurnCounts", {{driveC, driveD, driveE}, {driveC}}, driveC, {driveC}},
        RoundRow{"ADriveTheLastTurnDidNotAskIsNamedToo", {{driveD}}, driveC, {driveD, driveC}},
        RoundRow{
            "ADriveAskedTwiceIsNamedOnce", {{driveC, driveD, driveC}}, driveC, {driveC, driveD}}),
    RowName());

TEST_F(DriveLetterTest, FirstRoundNamesTheLettersOfSystemIni) {
    writeSystemIni(mapping('Q') + "R=" + mapped() + "-other\n");
    answers(driveQ);
    ASSERT_EQ(fake->roundsAskedAhead.size(), 1u);
    // With a section only its own letters are named, not all from C: to Z:. R: is named too,
    // although the fake has no space for its directory.
    EXPECT_EQ(fake->roundsAskedAhead[0], (std::vector<std::string>{mapped(), mapped() + "-other"}));
}

TEST_F(DriveLetterTest, NewReadingsStartWithoutTheLastTurnsDrives) {
    answers(driveD);
    pelmar::dos::nextTurn();
    // The new readings come after the turn has ended, so the drives remembered from it must be
    // dropped here.
    fake = &pelmar::fake::install();
    answers(driveC);
    ASSERT_EQ(fake->roundsAskedAhead.size(), 1u);
    // The full list has 26 - 3 + 1 = 24 drives. Had D: been remembered, only D: and C: would be
    // named.
    EXPECT_EQ(fake->roundsAskedAhead[0].size(), pelmar::dos::driveZ - driveC + 1)
        << "another machine's drives";
}

TEST_F(DriveLetterTest, ReadingsInstalledInATurnAreNotToldTheEndOfTheRoundBefore) {
    answers(driveD);
    // The round opened for D: belongs to the readings replaced here. The next turn must neither
    // end it on the new ones nor take its drives as the last turn's.
    fake = &pelmar::fake::install();
    pelmar::dos::nextTurn();
    EXPECT_EQ(fake->endedRounds, 0u) << "that round was opened on the readings gone";
    answers(driveC);
    ASSERT_EQ(fake->roundsAskedAhead.size(), 1u);
    EXPECT_EQ(fake->roundsAskedAhead[0].size(), pelmar::dos::driveZ - driveC + 1)
        << "another machine's drives";
}

TEST_F(DriveLetterTest, ReadingsInstalledInATurnOpenARoundOfTheirOwn) {
    answers(driveD);
    fake = &pelmar::fake::install();
    // No turn passes between the two questions. The open round was for the earlier readings, so
    // this question has to open one on the new ones, and that one is ended with the turn.
    answers(driveC);
    ASSERT_EQ(fake->roundsAskedAhead.size(), 1u) << "the new readings are asked ahead too";
    EXPECT_EQ(fake->roundsAskedAhead[0].size(), pelmar::dos::driveZ - driveC + 1);
    pelmar::dos::nextTurn();
    EXPECT_EQ(fake->endedRounds, 1u);
}

// The readings' drive directories are asked once a turn: a mount or an
// unmount between two turns shows at the next, and readings installed
// within a turn are asked for their own.
TEST_F(DriveLetterTest, TheMachinesDrivesChangedShowAtTheNextTurn) {
    // The list fills the letters from C: on, so the second entry is D: and the third E:.
    fake->machineDrives = {"/", "/first"};
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 1), "/first");
    fake->machineDrives = {"/", "/second", "/third"};
    pelmar::dos::nextTurn();
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 1), "/second");
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 2), "/third");
    fake->machineDrives = {"/"};
    pelmar::dos::nextTurn();
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 1), std::nullopt) << "unmounted";
}

TEST_F(DriveLetterTest, ReadingsInstalledInATurnAreAskedForTheirOwnDrives) {
    fake->machineDrives = {"/", "/first"};
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 1), "/first");
    fake = &pelmar::fake::install();
    // The question below comes in the same turn as the one above, so the answer kept for that turn
    // must go with the readings it came from.
    fake->machineDrives = {"/", "/other-machine"};
    EXPECT_EQ(pelmar::dos::driveDirectory(driveC + 1), "/other-machine");
}

// --- [drives] keys ------------------------------------------------------------

struct DriveKeyRow {
    const char* name;
    const char* key;
    // Empty when the key names no drive.
    std::optional<unsigned> expected;
};

class DriveKeyTest : public testing::TestWithParam<DriveKeyRow> {};

TEST_P(DriveKeyTest, NamesADriveNumber) {
    EXPECT_EQ(pelmar::dos::driveNumberOfKey(GetParam().key), GetParam().expected);
}

// Either case is accepted, with or without one colon after the letter. A key with no letter or
// with more than one is refused.
INSTANTIATE_TEST_SUITE_P(Keys, DriveKeyTest,
                         testing::Values(DriveKeyRow{"UpperC", "C", 3},
                                         DriveKeyRow{"LowerWithColon", "d:", 4},
                                         DriveKeyRow{"A", "A", 1}, DriveKeyRow{"Z", "Z", 26},
                                         DriveKeyRow{"TwoLetters", "CD", std::nullopt},
                                         DriveKeyRow{"Digit", "1", std::nullopt},
                                         DriveKeyRow{"ColonOnly", ":", std::nullopt},
                                         DriveKeyRow{"Empty", "", std::nullopt}),
                         RowName());

// --- Function 36h counts --------------------------------------------------

struct ClusterRow {
    // The byte counts are the input and the three 16-bit fields the expected result, as function
    // 36h returns its counts in 16-bit registers.
    const char* name;
    std::uint64_t totalBytes;
    std::uint64_t availableBytes;
    std::uint16_t sectorsPerCluster;
    std::uint16_t availableClusters;
    std::uint16_t totalClusters;
};

class DosClustersTest : public testing::TestWithParam<ClusterRow> {};

TEST_P(DosClustersTest, FitSixteenBits) {
    const auto& row = GetParam();
    const auto clusters = pelmar::dos::dosClusters({row.totalBytes, row.availableBytes});
    // The sector size is the same for every row; only the number of sectors in a cluster grows to
    // make the counts fit.
    EXPECT_EQ(clusters.bytesPerSector, 512);
    EXPECT_EQ(clusters.sectorsPerCluster, row.sectorsPerCluster);
    EXPECT_EQ(clusters.availableClusters, row.availableClusters);
    EXPECT_EQ(clusters.totalClusters, row.totalClusters);
}

// The 64-bit type carries the products below past 32 bits. In 65535 * 32768 * kSector the first
// product is still an int: 2147450880, just under the largest int.
constexpr std::uint64_t kSector = 512;

// Clusters double until the total fits in 65535. One gigabyte is 2097152 sectors: 32 in a cluster
// would give 65536, so it takes 64 and gives 32768. Four terabytes are 262144 of the largest
// clusters, so the total stops at 65535 and the free quarter is scaled with it, 16383.75 cut to
// 16383.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DosClustersTest,
    testing::Values(
        ClusterRow{"Empty", 0, 0, 1, 0, 0},
        ClusterRow{"Small", 1000 * kSector, 250 * kSector, 1, 250, 1000},
        ClusterRow{"LargestWithSingleSectors", 65535 * kSector, 65535 * kSector, 1, 65535, 65535},
        ClusterRow{"OneSectorMoreDoublesTheCluster", 65536 * kSector, 0, 2, 0, 32768},
        ClusterRow{"OneGigabyte", 1ull << 30, 1ull << 29, 64, 16384, 32768},
        ClusterRow{"LargestForTheLargestCluster", 65535 * 32768 * kSector, 65535 * 32768 * kSector,
                   32768, 65535, 65535},
        ClusterRow{"BeyondKeepsTheShare", 4ull << 40, 1ull << 40, 32768, 16383, 65535},
        ClusterRow{"FullDisk", 4ull << 40, 0, 32768, 0, 65535},
        ClusterRow{"MoreAvailableThanTotalIsCapped", 1000 * kSector, 5000 * kSector, 1, 1000, 1000},
        ClusterRow{"PartialSectorsAreDropped", 1000 * kSector + 511, 10 * kSector + 100, 1, 10,
                   1000}),
    RowName());

} // namespace
