// KERNEL and DOS operations, checked on the fake readings.
#include "dos.h"
#include "fake_readings.h"
#include "fileapi.h"
#include "test_rows.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using pelmar::fake::FakeReadings;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Installs a new fake before each test and removes it afterwards. Tests script the fake through
// the pointer, call the API, then check the returned values and what the fake recorded.
class KernelTest : public testing::Test {
protected:
    void SetUp() override { fake = &pelmar::fake::install(); }
    void TearDown() override { pelmar::installReadings(nullptr); }

    // Set in SetUp and not owned here; it must not be used once other readings are installed.
    FakeReadings* fake = nullptr;
};

// --- GetTickCount ---------------------------------------------------------

struct TickRow {
    const char* name;
    std::uint64_t clock;
    DWORD expected;
};

class TickCountTest : public KernelTest, public testing::WithParamInterface<TickRow> {};

TEST_P(TickCountTest, IsTheLow32BitsOfTheClock) {
    // A 32-bit tick count wraps instead of saturating: 0x2000003E8 loses its upper bits and leaves
    // 0x3E8, which is 1000.
    fake->clockMilliseconds = GetParam().clock;
    EXPECT_EQ(GetTickCount(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Clock, TickCountTest,
                         testing::Values(TickRow{"Small", 1000, 1000},
                                         TickRow{"LastBeforeWrap", 0xFFFFFFFFull, 0xFFFFFFFFu},
                                         TickRow{"ExactlyAtWrap", 0x100000000ull, 0},
                                         TickRow{"PastWrap", 0x100000005ull, 5},
                                         TickRow{"SecondWrap", 0x2000003E8ull, 1000}),
                         RowName());

// --- Memory counts --------------------------------------------------------

struct ByteCountRow {
    const char* name;
    std::uint64_t bytes;
    DWORD expected;
};

class ByteCountTest : public KernelTest, public testing::WithParamInterface<ByteCountRow> {};

TEST_P(ByteCountTest, FreeSpaceIsTheSameForBothFlagsAndSaturates) {
    // Unlike ticks, sizes are clamped. Cutting 64 GiB to its low 32 bits would leave 0 and report
    // a machine with plenty of memory as full, so the expected answer is 0xFFFFFFFF.
    fake->availableMemory = GetParam().bytes;
    EXPECT_EQ(GetFreeSpace(0), GetParam().expected);
    EXPECT_EQ(GetFreeSpace(GMEM_NOT_BANKED), GetParam().expected);
}

TEST_P(ByteCountTest, LargestBlockSaturates) {
    fake->largestBlock = GetParam().bytes;
    EXPECT_EQ(GlobalCompact(0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ByteCountTest,
    testing::Values(ByteCountRow{"Nothing", 0, 0},
                    ByteCountRow{"EightMegabytes", 8u << 20, 8u << 20},
                    ByteCountRow{"LargestThatFits", 0xFFFFFFFFull, 0xFFFFFFFFu},
                    ByteCountRow{"OneBeyond", 0x100000000ull, 0xFFFFFFFFu},
                    ByteCountRow{"SixtyFourGigabytes", 64ull << 30, 0xFFFFFFFFu}),
    RowName());

// --- Tasks ----------------------------------------------------------------

struct TaskRow {
    const char* name;
    unsigned tasks;
    UINT expected;
};

class TaskCountTest : public KernelTest, public testing::WithParamInterface<TaskRow> {};

TEST_P(TaskCountTest, SaturatesAtSixteenBits) {
    // Keeping just the low 16 bits of 70000 would give 4464; the count must stop at 65535 instead.
    fake->tasks = GetParam().tasks;
    EXPECT_EQ(GetNumTasks(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskCountTest,
                         testing::Values(TaskRow{"Few", 20, 20}, TaskRow{"Largest", 65535, 65535},
                                         TaskRow{"Beyond", 70000, 65535}),
                         RowName());

// --- Files ----------------------------------------------------------------

TEST_F(KernelTest, CreateWriteCloseGoThroughTheReadings) {
    // Follows one handle through its life. The open count goes to 1 and back to 0, and the 12
    // bytes are the text without its terminating null.
    const HFILE hFile = _lcreat("pelmar.tmp", 0);
    ASSERT_NE(hFile, HFILE_ERROR);
    EXPECT_EQ(fake->openFiles, 1);
    EXPECT_EQ(_lwrite(hFile, "twelve bytes", 12), 12u);
    EXPECT_EQ(_lclose(hFile), 0);
    EXPECT_EQ(fake->openFiles, 0);
    EXPECT_EQ(fake->bytesWritten, 12u);
    EXPECT_EQ(fake->createdFiles, std::vector<std::string>{"pelmar.tmp"});
}

TEST_F(KernelTest, FailedCreateGivesErrorHandle) {
    fake->failFileCreation = true;
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
    EXPECT_EQ(fake->openFiles, 0);
    EXPECT_TRUE(fake->createdFiles.empty());
}

TEST_F(KernelTest, NullPathIsRefused) {
    EXPECT_EQ(_lcreat(nullptr, 0), HFILE_ERROR);
    EXPECT_TRUE(fake->createdFiles.empty());
}

TEST_F(KernelTest, WriteAndCloseOfErrorHandleFail) {
    // _lwrite returns an unsigned count, so its failure value is HFILE_ERROR converted to UINT,
    // and callers have to compare against that.
    EXPECT_EQ(_lwrite(HFILE_ERROR, "x", 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(HFILE_ERROR), HFILE_ERROR);
    EXPECT_EQ(fake->bytesWritten, 0u);
}

TEST_F(KernelTest, WriteWithNullBufferFails) {
    const HFILE hFile = _lcreat("pelmar.tmp", 0);
    EXPECT_EQ(_lwrite(hFile, nullptr, 4), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(fake->bytesWritten, 0u);
    _lclose(hFile);
}

TEST_F(KernelTest, SecondCloseOfAHandleFails) {
    const HFILE hFile = _lcreat("pelmar.tmp", 0);
    EXPECT_EQ(_lclose(hFile), 0);
    EXPECT_EQ(_lclose(hFile), HFILE_ERROR);
    // A count of 0, not -1, shows that the second close released nothing again.
    EXPECT_EQ(fake->openFiles, 0);
}

TEST_F(KernelTest, DescriptorTooWideForAHandleIsClosedAndRefused) {
    // 40000 is beyond 32767, the largest signed 16-bit value. The fake has already opened the file
    // when the handle proves too narrow, so the API must close the descriptor before failing, or
    // it would leak.
    fake->nextDescriptor = 40000;
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
    EXPECT_EQ(fake->openFiles, 0);
}

TEST_F(KernelTest, DeleteReportsWhetherTheFileWasRemoved) {
    _lclose(_lcreat("pelmar.tmp", 0));
    EXPECT_TRUE(DosDeleteFile("pelmar.tmp"));
    EXPECT_FALSE(DosDeleteFile("pelmar.tmp"));
    EXPECT_FALSE(DosDeleteFile(nullptr));
    // Two entries for three calls: the repeated delete reaches the readings and fails there, while
    // the null path is stopped earlier.
    EXPECT_EQ(fake->deletedFiles, (std::vector<std::string>{"pelmar.tmp", "pelmar.tmp"}));
}

// --- Disk space -----------------------------------------------------------

TEST_F(KernelTest, DiskFreeSpaceFillsTheCounts) {
    // Drive 3 is C:, counting A: as 1. Its 40000 clusters exceed 32767, so a signed 16-bit field
    // would not hold them.
    fake->drives[3] = {8, 10000, 512, 40000};
    DISKFREESPACE dfs{};
    ASSERT_TRUE(DosGetDiskFreeSpace(3, &dfs));
    EXPECT_EQ(dfs.sectorsPerCluster, 8);
    EXPECT_EQ(dfs.availableClusters, 10000);
    EXPECT_EQ(dfs.bytesPerSector, 512);
    EXPECT_EQ(dfs.totalClusters, 40000);
    EXPECT_EQ(fake->queriedDrives, std::vector<unsigned>{3});
}

TEST_F(KernelTest, UnknownDriveFailsAndLeavesTheCountsAlone) {
    fake->drives[3] = {8, 1000, 512, 4000};
    // The sevens are markers: a failed query must not write zeros or partial counts over what the
    // caller had.
    DISKFREESPACE dfs{7, 7, 7, 7};
    EXPECT_FALSE(DosGetDiskFreeSpace(4, &dfs));
    EXPECT_EQ(dfs.sectorsPerCluster, 7);
    EXPECT_EQ(dfs.availableClusters, 7);
    EXPECT_EQ(dfs.bytesPerSector, 7);
    EXPECT_EQ(dfs.totalClusters, 7);
}

TEST_F(KernelTest, DiskFreeSpaceWithoutARecordFails) {
    fake->drives[3] = {8, 1000, 512, 4000};
    EXPECT_FALSE(DosGetDiskFreeSpace(3, nullptr));
}

// --- Volume information ---------------------------------------------------

struct VolumeRow {
    const char* name;
    const char* root;
    BOOL expected;
    const char* volume; // what the name buffer holds after the call
};

class VolumeTest : public KernelTest, public testing::WithParamInterface<VolumeRow> {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because fake is null until then.
        KernelTest::SetUp();
        // C: to Z:; A: and B: stand for nothing.
        fake->machineDrives.assign(24, "/srv/other");
        // The list starts at C:, so a letter's index is its distance from C: 0 for C, 1 for D, 23
        // for Z.
        fake->machineDrives[0] = "/";
        fake->machineDrives[1] = "/home";
        fake->machineDrives[23] = "/srv/z";
    }
};

TEST_P(VolumeTest, NamesTheDirectoryBehindTheLetter) {
    char szName[32];
    std::strcpy(szName, "untouched");
    EXPECT_EQ(GetVolumeInformation(GetParam().root, szName, sizeof(szName), nullptr, nullptr,
                                   nullptr, nullptr, 0),
              GetParam().expected);
    EXPECT_STREQ(szName, GetParam().volume);
}

// A root must be a letter, a colon and a backslash, with nothing after it. B lies just before the
// mapped range, and '[' follows 'Z' in ASCII, so the two rows catch a range check that is off by
// one at either end.
INSTANTIATE_TEST_SUITE_P(
    Roots, VolumeTest,
    testing::Values(VolumeRow{"C", "C:\\", TRUE, "/"}, VolumeRow{"D", "D:\\", TRUE, "/home"},
                    VolumeRow{"LowerCase", "d:\\", TRUE, "/home"},
                    VolumeRow{"LastLetter", "Z:\\", TRUE, "/srv/z"},
                    VolumeRow{"UnmappedLetter", "B:\\", FALSE, "untouched"},
                    VolumeRow{"NoBackslash", "C:", FALSE, "untouched"},
                    VolumeRow{"ForwardSlash", "C:/", FALSE, "untouched"},
                    VolumeRow{"MoreThanTheRoot", "C:\\tmp", FALSE, "untouched"},
                    VolumeRow{"NoLetter", ":\\", FALSE, "untouched"},
                    VolumeRow{"NotALetter", "[:\\", FALSE, "untouched"},
                    VolumeRow{"Empty", "", FALSE, "untouched"},
                    VolumeRow{"Null", nullptr, FALSE, "untouched"}),
    RowName());

TEST_F(KernelTest, AVolumeNameIsCutToItsBuffer) {
    fake->machineDrives = {"/media/someone/A long label"};
    char szName[9];
    // The ninth byte is a guard. With a size of 8, seven characters and the terminator fit, which
    // cuts the name to "/media/".
    std::memset(szName, '#', sizeof(szName));
    ASSERT_TRUE(GetVolumeInformation("C:\\", szName, 8, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(szName, "/media/");
    EXPECT_EQ(szName[8], '#') << "nothing past the size given";
    // This relies on the text left by the call above: a stray terminator would replace the '/' at
    // index 0.
    EXPECT_TRUE(GetVolumeInformation("C:\\", szName, 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(szName[0], '/') << "a size of 0 writes nothing";
}

TEST_F(KernelTest, VolumeInformationFillsWhatItIsAskedFor) {
    fake->machineDrives = {"/"};
    // Each output starts with a value the call has to replace. The volume name is the one left
    // out, showing that a null buffer does not stop the others from being filled.
    DWORD serial = 7;
    DWORD longest = 7;
    DWORD flags = 7;
    char szFileSystem[8] = "xxxxxxx";
    ASSERT_TRUE(GetVolumeInformation("C:\\", nullptr, 0, &serial, &longest, &flags, szFileSystem,
                                     sizeof(szFileSystem)));
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(longest, 255u);
    EXPECT_EQ(flags, 0u);
    EXPECT_STREQ(szFileSystem, "");
}

// --- Procedure instances --------------------------------------------------

BOOL FAR PASCAL SomeDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return TRUE;
}

TEST_F(KernelTest, ProcInstanceIsTheProcedureItself) {
    const FARPROC lpProc = MakeProcInstance(SomeDialogProc, nullptr);
    EXPECT_EQ(lpProc, &SomeDialogProc);
    FreeProcInstance(lpProc);
}

// --- The active readings --------------------------------------------------

TEST(Readings, WithNoneInstalledEveryReadingFails) {
    // A fake goes in first so that the tick count falls from 1,000,000 to 0, proving that the
    // removal took effect.
    pelmar::fake::install();
    EXPECT_EQ(GetTickCount(), 1'000'000u) << "the fake's clock";
    pelmar::installReadings(nullptr);
    // readings() still gives an object to call when none is installed; it answers with failures,
    // so callers need no null check.
    EXPECT_FALSE(pelmar::readings().skipIdleTimeTo(5000)) << "no clock to move on";
    DISKFREESPACE dfs{};
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(GetFreeSpace(0), 0u);
    EXPECT_EQ(GlobalCompact(0), 0u);
    EXPECT_EQ(GetNumTasks(), 0u);
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
    EXPECT_FALSE(DosGetDiskFreeSpace(3, &dfs));
    EXPECT_FALSE(DosDeleteFile("pelmar.tmp"));
    EXPECT_FALSE(GetVolumeInformation("C:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

// Readings that fail in every way: the API answers with its failure values.
struct ThrowingReadings : FakeReadings {
    // Built on the fake, so members not overridden here keep its normal behaviour. Checking a
    // further API function against exceptions may need another override.
    std::uint64_t monotonicMilliseconds() override { throw std::runtime_error("clock"); }
    std::uint64_t availableMemoryBytes() override { throw std::runtime_error("memory"); }
    std::optional<pelmar::DiskSpace> diskSpace(const std::string&) override {
        throw std::runtime_error("disk");
    }
    std::vector<std::string> driveDirectories() override { throw std::runtime_error("drives"); }
    int createFile(const std::string&) override { throw std::runtime_error("create"); }
    bool deleteFile(const std::string&) override { throw std::runtime_error("delete"); }
};

TEST(Readings, NoExceptionCrossesTheApi) {
    // Ownership passes to the installed slot. The calls below must give the same failure values as
    // with no readings at all.
    pelmar::installReadings(std::make_unique<ThrowingReadings>());
    DISKFREESPACE dfs{};
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(GetFreeSpace(0), 0u);
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
    EXPECT_FALSE(DosGetDiskFreeSpace(3, &dfs));
    EXPECT_FALSE(DosDeleteFile("pelmar.tmp"));
    EXPECT_FALSE(GetVolumeInformation("C:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    // This test has no fixture, so it must remove the throwing readings itself or they would stay
    // active after it.
    pelmar::installReadings(nullptr);
}

} // namespace
