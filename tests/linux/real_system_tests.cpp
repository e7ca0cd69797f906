// KERNEL, DOS and the axes on this machine's own readings.
#include "dos.h"
#include "drive_letters.h"
#include "folder_events.h"
#include "linux_readings.h"
#include "sampling.h"
#include "settings.h"
#include "temp_folder.h"
#include "test_rows.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pelmar::testing::FolderEvents;
using pelmar::testing::PrintTo;
using pelmar::testing::readText;
using pelmar::testing::TempFolder;

// The real readings, a Windows directory and a current directory of the
// test's own; everything put back afterwards.
class RealSystemTest : public testing::Test {
protected:
    // The present directory is saved before it is changed, because TearDown returns to it. The
    // tests rely on the change: bare names such as pelmar.tmp, and drive number 0, resolve against
    // the work folder made here.
    void SetUp() override {
        pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());
        ASSERT_FALSE(folder.path().empty());
        savedDirectory = fs::current_path();
        fs::create_directories(workDirectory());
        fs::current_path(workDirectory());
        // SYSTEM.INI is looked at once per dispatched message; no message is
        // dispatched here, so each test starts a look of its own.
        pelmar::dos::nextTurn();
    }

    // gtest calls TearDown before it destroys the fixture, so the process has left the work folder
    // by the time the folder member is destroyed.
    void TearDown() override { fs::current_path(savedDirectory); }

    fs::path workDirectory() const { return folder.path() / "work"; }
    // The path lies below the folder that configHome names. Call this before the test's first
    // drive query: the file is looked at once per turn, and SetUp starts the only turn a test
    // gets.
    void writeSystemIni(const std::string& text) const { folder.write("pelmar/SYSTEM.INI", text); }

    // Has to be declared before configHome, whose initializer calls folder.path(). Members are
    // destroyed in reverse order, so the environment variable is dealt with while the folder still
    // exists.
    TempFolder folder;
    pelmar::testing::ScopedEnv configHome{"XDG_CONFIG_HOME", folder.path().string()};
    fs::path savedDirectory;
};

TEST_F(RealSystemTest, MemoryAndTasksArePlausible) {
    EXPECT_GT(GetFreeSpace(0), 0u);
    EXPECT_GT(GetFreeSpace(GMEM_NOT_BANKED), 0u);
    EXPECT_GT(GlobalCompact(0), 0u);
    // This process is itself running, so the count cannot be below one.
    EXPECT_GE(GetNumTasks(), 1u);
}

TEST_F(RealSystemTest, TickCountAdvances) {
    const DWORD dwStart = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The unsigned subtraction stays right even if the tick count wraps between the two calls.
    // There is no upper bound, since a busy machine may sleep far longer than 20 ms.
    EXPECT_GE(GetTickCount() - dwStart, 20u);
}

TEST_F(RealSystemTest, DriveCIsTheRootFileSystem) {
    DISKFREESPACE dfs{};
    // Drives are numbered from 1, so 3 is C:, and 0 stands for the current directory. No
    // SYSTEM.INI was written here, so the default letters apply.
    ASSERT_TRUE(DosGetDiskFreeSpace(3, &dfs));
    EXPECT_GT(dfs.totalClusters, 0);
    EXPECT_LE(dfs.availableClusters, dfs.totalClusters);
    EXPECT_EQ(dfs.bytesPerSector, 512);
    EXPECT_GE(dfs.sectorsPerCluster, 1);
}

TEST_F(RealSystemTest, DefaultDriveIsTheCurrentDirectory) {
    DISKFREESPACE dfs{};
    ASSERT_TRUE(DosGetDiskFreeSpace(0, &dfs));
    EXPECT_GT(dfs.totalClusters, 0);
}

TEST_F(RealSystemTest, UnmappedLettersFailAndLeaveTheCountsAlone) {
    // Every field starts at 7 so that a failed call that stores anything, even zeros, shows up in
    // the checks below. Z: is number 26, which makes 27 the first number past the alphabet.
    DISKFREESPACE dfs{7, 7, 7, 7};
    EXPECT_FALSE(DosGetDiskFreeSpace(1, &dfs)) << "A:";
    EXPECT_FALSE(DosGetDiskFreeSpace(27, &dfs)) << "after Z:";
    EXPECT_EQ(dfs.totalClusters, 7);
    EXPECT_EQ(dfs.availableClusters, 7);
}

TEST_F(RealSystemTest, DrivesSectionAloneDefinesTheLetters) {
    // Covers three kinds of entry: Q (17) names an existing folder, R (18) a missing one and S
    // (19) nothing at all. The [boot] section in front shows that [drives] need not come first.
    writeSystemIni("[boot]\nshell=progman.exe\n\n[drives]\nQ=" + workDirectory().string() +
                   "\nR=" + (folder.path() / "missing").string() + "\nS=\n");
    DISKFREESPACE dfs{};
    EXPECT_TRUE(DosGetDiskFreeSpace(17, &dfs)) << "Q: is mapped";
    EXPECT_GT(dfs.totalClusters, 0);
    // C: works when there is no [drives] section, so its failure here shows that the section
    // replaces the default letters instead of adding to them.
    EXPECT_FALSE(DosGetDiskFreeSpace(3, &dfs)) << "C: is not in the section";
    EXPECT_FALSE(DosGetDiskFreeSpace(18, &dfs)) << "R:'s directory does not exist";
    EXPECT_FALSE(DosGetDiskFreeSpace(19, &dfs)) << "S: names no directory";
    EXPECT_FALSE(DosGetDiskFreeSpace(20, &dfs)) << "T: is not mapped";
}

TEST_F(RealSystemTest, EmptyDrivesSectionMapsNothing) {
    // A section that is present but empty is not the same as no section: here C: disappears, while
    // in SystemIniWithoutDrivesKeepsTheDefaultLetters it stays.
    writeSystemIni("[drives]\n");
    DISKFREESPACE dfs{};
    EXPECT_FALSE(DosGetDiskFreeSpace(3, &dfs));
    EXPECT_TRUE(DosGetDiskFreeSpace(0, &dfs)) << "the current directory is always there";
}

TEST_F(RealSystemTest, SystemIniWithoutDrivesKeepsTheDefaultLetters) {
    writeSystemIni("[boot]\nshell=progman.exe\n");
    DISKFREESPACE dfs{};
    EXPECT_TRUE(DosGetDiskFreeSpace(3, &dfs));
}

TEST_F(RealSystemTest, CreatedFileIsTheOwnersOnly) {
    const HFILE hFile = _lcreat("pelmar.tmp", 0);
    ASSERT_NE(hFile, HFILE_ERROR);
    EXPECT_EQ(_lwrite(hFile, "0123456789", 10), 10u);
    EXPECT_EQ(_lclose(hFile), 0);
    struct stat status {};
    ASSERT_EQ(stat("pelmar.tmp", &status), 0);
    // The mask 07777 keeps the permission bits together with set-user-ID, set-group-ID and sticky,
    // and drops the file type. Exactly 0600 must remain: read and write for the owner, nothing for
    // anyone else.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(readText("pelmar.tmp"), "0123456789");
    EXPECT_TRUE(DosDeleteFile("pelmar.tmp"));
    EXPECT_FALSE(fs::exists("pelmar.tmp"));
}

TEST_F(RealSystemTest, CreateTruncatesAnExistingFile) {
    // The old text has 24 characters and the new one 3. Without truncation the file would read
    // "newolder and longer text".
    folder.write("work/pelmar.tmp", "an older and longer text");
    const HFILE hFile = _lcreat("pelmar.tmp", 0);
    ASSERT_NE(hFile, HFILE_ERROR);
    _lwrite(hFile, "new", 3);
    _lclose(hFile);
    EXPECT_EQ(readText("pelmar.tmp"), "new");
}

TEST_F(RealSystemTest, SymbolicLinkIsNeverWrittenThrough) {
    folder.write("precious.txt", "keep me");
    fs::create_symlink(folder.path() / "precious.txt", "pelmar.tmp");
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
    // The disk probe axis reports 1.0 when the file cannot be created, so a refusal shows as the
    // best reading and not as an error.
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0) << "a probe that cannot create its file is fast";
    EXPECT_EQ(readText(folder.path() / "precious.txt"), "keep me");
    // symlink_status looks at the link itself, where status would follow it to precious.txt and
    // report a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("pelmar.tmp"))) << "the link is not the probe's";
}

TEST_F(RealSystemTest, FifoIsRefusedWithoutWaitingForAReader) {
    // A plain open of a FIFO for writing blocks until a reader comes. None ever does here, so a
    // _lcreat that waited would hang the test instead of failing it.
    ASSERT_EQ(mkfifo("pelmar.tmp", 0600), 0);
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
}

TEST_F(RealSystemTest, FifoWithAReaderWaitingIsNeverOpened) {
    ASSERT_EQ(mkfifo("pelmar.tmp", 0600), 0);
    // A reader waiting for a writer: a writer that comes and goes (opening
    // the FIFO and closing it) would end its wait with a hang-up.
    const int reader = ::open("pelmar.tmp", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK lets the read end open at once although there is no writer yet.
    ASSERT_GE(reader, 0);
    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR);
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0) << "a probe that cannot create its file is fast";
    pollfd waiting{reader, POLLIN, 0};
    // With a timeout of 0, poll only asks for the present state. Linux reports POLLHUP without
    // being asked once a writer has come and gone, so a result of 0 means that no writer has
    // opened the FIFO.
    EXPECT_EQ(::poll(&waiting, 1, 0), 0)
        << "a writer came to the FIFO (events " << waiting.revents << ")";
    ::close(reader);
}

TEST_F(RealSystemTest, DirectoryIsNotDeletedAsAFile) {
    // The directory is empty on purpose: a delete built on the C library's remove, which also
    // takes empty directories, would succeed and be caught here.
    fs::create_directory("pelmar.tmp");
    EXPECT_FALSE(DosDeleteFile("pelmar.tmp"));
    EXPECT_TRUE(fs::is_directory("pelmar.tmp"));
}

TEST_F(RealSystemTest, ProbeLeavesNothingBehind) {
    SampleAxis(AXIS_DISK_PROBE);
    EXPECT_TRUE(fs::is_empty(workDirectory()));
}

TEST_F(RealSystemTest, SixDefaultAxesArePlausible) {
    // Must come first: the axis count, sample rate and task limit used below are read from
    // Settings after this call.
    LoadSettings();
    // Stops the test on any other count, because the loop indexes names, which has six entries, by
    // axis number.
    ASSERT_EQ(Settings.axisCount, 6);
    // As at a tick: the timer was armed one interval ago.
    lastArmTick = GetTickCount() - Settings.sampleRate;
    const char* names[] = {"free memory", "largest block", "timer",
                           "disk probe",  "task headroom", "drive C:"};
    for (SHORT nAxis = 0; nAxis < (SHORT)Settings.axisCount; nAxis++) {
        const AxisValue value = SampleAxis(nAxis);
        // Printed even when the test passes, so the log shows this machine's actual readings.
        std::printf("axis %d (%s): %g\n", nAxis, names[nAxis], value);
        EXPECT_TRUE(std::isfinite(value)) << names[nAxis];
        // At least one task is always running, so the headroom is at most maxTasks less one, in
        // hundredths. With a maxTasks of 50, for example, the bound would be 0.49.
        if (nAxis == AXIS_TASKS) {
            // Negative when more than MaxTasks processes run, as on most
            // Linux machines; never more than the reference allows.
            EXPECT_LE(value, (Settings.maxTasks - 1) / 100.0) << names[nAxis];
        } else {
            EXPECT_GE(value, 0.0) << names[nAxis];
        }
    }
    // These three axes also have a ceiling of 1. Each call takes a new sample, so the values may
    // differ from those printed above.
    EXPECT_LE(SampleAxis(AXIS_LARGEST_BLOCK), 1.0);
    EXPECT_LE(SampleAxis(AXIS_DISK_PROBE), 1.0);
    EXPECT_LE(SampleAxis(AXIS_FIRST_DRIVE), 1.0);
}

// What the probe finds under its name before it starts: only a regular file
// of this user's with no other name is its to empty and write; anything else
// makes the probe fail at once, is never opened, and is left exactly as it
// was.
struct ProbeTarget {
    // The test compares two of these names as text to skip rows that need the superuser, so rename
    // such a row in both places.
    const char* name;
    // Puts something at work/pelmar.tmp; outside is a folder beside work.
    std::function<void(const fs::path& work, const fs::path& outside)> place;
    // True when _lcreat must succeed and the file can be written; false when it must return
    // HFILE_ERROR and leave everything alone.
    bool opens;
};

void writeFile(const fs::path& file, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text is in place for whatever comes next.
    std::ofstream(file, std::ios::binary) << text;
}

const ProbeTarget kProbeTargets[] = {
    {"nothing_there", [](const fs::path&, const fs::path&) {}, true},
    {"own_regular_file",
     [](const fs::path& work, const fs::path&) { writeFile(work / "pelmar.tmp", "old text"); },
     true},
    {"hard_link_to_another_file",
     [](const fs::path& work, const fs::path& outside) {
         // Through the link, pelmar.tmp is a regular file of this user's. Only its link count of 2
         // tells it apart from a file the probe may empty.
         writeFile(outside / "keep.txt", "precious");
         fs::create_hard_link(outside / "keep.txt", work / "pelmar.tmp");
     },
     false},
    {"symbolic_link_to_another_file",
     [](const fs::path& work, const fs::path& outside) {
         writeFile(outside / "keep.txt", "precious");
         fs::create_symlink(outside / "keep.txt", work / "pelmar.tmp");
     },
     false},
    {"dangling_symbolic_link",
     [](const fs::path& work, const fs::path& outside) {
         // The target does not exist. An open that followed the link while creating would make
         // outside/made.txt, which the comparison of the outside folder would show.
         fs::create_symlink(outside / "made.txt", work / "pelmar.tmp");
     },
     false},
    {"fifo",
     [](const fs::path& work, const fs::path&) {
         // A failed ASSERT_EQ returns without a value, which is why place has to return void.
         ASSERT_EQ(::mkfifo((work / "pelmar.tmp").c_str(), 0600), 0);
     },
     false},
    {"directory",
     [](const fs::path& work, const fs::path&) { fs::create_directory(work / "pelmar.tmp"); },
     false},
    {"symbolic_link_to_dev_null",
     [](const fs::path& work, const fs::path&) {
         fs::create_symlink("/dev/null", work / "pelmar.tmp");
     },
     false},
    {"character_device_like_dev_null",
     [](const fs::path& work, const fs::path&) {
         // Root makes the device; anyone else finds no such row to run.
         ASSERT_EQ(::mknod((work / "pelmar.tmp").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
     },
     false},
    {"another_users_file",
     [](const fs::path& work, const fs::path&) {
         // Written while the file still belongs to the caller, and only then given away.
         writeFile(work / "pelmar.tmp", "precious");
         // Root gives the file away; anyone else finds no such row to run.
         ASSERT_EQ(::chown((work / "pelmar.tmp").c_str(), 65534, 65534), 0);
     },
     false},
};

// Everything in a folder as one text: names, kinds, link counts, owners
// and contents, to tell whether anything changed.
std::string folderState(const fs::path& dir) {
    std::string state;
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        entries.push_back(entry.path());
    }
    // directory_iterator promises no order, so the paths are sorted; otherwise two texts of an
    // unchanged folder could differ.
    std::sort(entries.begin(), entries.end());
    for (const auto& path : entries) {
        // lstat describes a symbolic link itself, so swapping a link for its target would change
        // the text.
        struct stat status {};
        ::lstat(path.c_str(), &status);
        state += path.filename().string() + " mode=" + std::to_string(status.st_mode) +
                 " links=" + std::to_string(status.st_nlink) +
                 " uid=" + std::to_string(status.st_uid);
        // Only regular files are read: opening a FIFO to read it would wait for a writer.
        if (S_ISREG(status.st_mode)) {
            state += " text=" + readText(path);
        }
        state += "\n";
    }
    return state;
}

class ProbeTargets : public RealSystemTest, public testing::WithParamInterface<ProbeTarget> {};

// Each row is placed, both folders are recorded and watched, _lcreat is tried, and then events and
// folder states are compared.
TEST_P(ProbeTargets, OnlyAFileOfItsOwnIsWritten) {
    const auto& row = GetParam();
    if (std::string(row.name) == "another_users_file" && ::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    if (std::string(row.name) == "character_device_like_dev_null" && ::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can make a device";
    }
    const fs::path outside = folder.path() / "outside";
    // Made for every row, even those that put nothing in it, because folderState and the watch
    // need an existing folder.
    fs::create_directories(outside);
    row.place(workDirectory(), outside);
    // Recording the state opens the regular files to read them, so it has to happen before the
    // watches begin.
    const std::string workBefore = folderState(workDirectory());
    const std::string outsideBefore = folderState(outside);
    // Only the probe's own opens: looked at before the test reads anything.
    FolderEvents workEvents(workDirectory(), IN_OPEN);
    FolderEvents outsideEvents(outside, IN_OPEN);

    const HFILE hFile = _lcreat("pelmar.tmp", 0);
    if (row.opens) {
        ASSERT_NE(hFile, HFILE_ERROR);
        EXPECT_EQ(_lwrite(hFile, "new", 3), 3u);
        EXPECT_EQ(_lclose(hFile), 0);
        // Only the outside folder is checked for opens here, since the probe rightly opens its own
        // file in work.
        EXPECT_TRUE(outsideEvents.seen().empty()) << "opened outside its folder";
        EXPECT_EQ(readText(workDirectory() / "pelmar.tmp"), "new");
        EXPECT_TRUE(DosDeleteFile("pelmar.tmp"));
    } else {
        EXPECT_EQ(hFile, HFILE_ERROR);
        EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0)
            << "a probe that cannot create its file is fast";
        // Both event lists are taken before folderState runs again, because its reading would add
        // opens of the test's own.
        const auto opened = workEvents.seen();
        const auto openedOutside = outsideEvents.seen();
        EXPECT_TRUE(opened.empty())
            << "what the probe refused was opened: " << testing::PrintToString(opened);
        EXPECT_TRUE(openedOutside.empty())
            << "opened through a link: " << testing::PrintToString(openedOutside);
        EXPECT_EQ(folderState(workDirectory()), workBefore);
    }
    // Holds for every row. Writing through the hard link, for instance, would change the text of
    // keep.txt here.
    EXPECT_EQ(folderState(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProbeTargets, testing::ValuesIn(kProbeTargets),
                         pelmar::testing::RowName());

} // namespace
