// The Linux readings on a /proc folder of the test's own.
#include "linux_readings.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using namespace pelmar::linuxsys;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::TempFolder;

// Writes small meminfo, buddyinfo and self/mounts files into a temporary folder, points the
// readings at it as their /proc, and compares the answers with values worked out from those texts.
// Two options replace calls to the real machine: one answers the question for a drive's space, the
// other tells whether a mount point is a directory. Both note the thread they run on, which shows
// whether a question that could hang was kept off the caller's thread. The tests for changes
// rewrite the mount table between two questions to the same readings object, so the object has to
// outlive the change for the result to mean anything.
class ProcFolderTest : public testing::Test {
protected:
    std::unique_ptr<pelmar::SystemReadings> readingsWith(std::chrono::milliseconds reuse) {
        LinuxOptions options;
        options.procRoot = proc.path();
        options.memoryReuse = reuse;
        return makeLinuxReadings(options);
    }

    TempFolder proc;
};

TEST_F(ProcFolderTest, AvailableMemoryIsMemAvailable) {
    proc.write("meminfo", "MemTotal: 4000 kB\nMemAvailable: 3000 kB\n");
    // The kernel's kB are units of 1024 bytes, so 3000 kB is 3,072,000 bytes; the larger MemTotal
    // must not be taken instead.
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->availableMemoryBytes(), 3000u * 1024);
}

TEST_F(ProcFolderTest, MemoryWithoutMeminfoIsZero) {
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->availableMemoryBytes(), 0u);
}

TEST_F(ProcFolderTest, OneMemoryReadingServesCallsInsideTheReuseTime) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    const auto readings = readingsWith(std::chrono::hours{1});
    const auto first = readings->availableMemoryBytes();
    // The file now says 1000 kB, but the hour of reuse is far from over, so the second call still
    // has to give the first answer.
    proc.write("meminfo", "MemAvailable: 1000 kB\n");
    EXPECT_EQ(readings->availableMemoryBytes(), first);
}

TEST_F(ProcFolderTest, WithoutReuseEveryCallReadsAgain) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    const auto readings = readingsWith(std::chrono::milliseconds{0});
    // The result is dropped on purpose: this call is there so that a reading has been taken which
    // the next call could wrongly reuse.
    readings->availableMemoryBytes();
    proc.write("meminfo", "MemAvailable: 1000 kB\n");
    EXPECT_EQ(readings->availableMemoryBytes(), 1000u * 1024);
}

std::uint64_t pageBytes() {
    // Asked of the system because the page size differs between machines; a fixed 4096 would make
    // the expected block sizes wrong on some of them.
    return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The largest free block, from the kernel's free lists by order
// (/proc/buddyinfo), or from the available memory when there are none.
struct LargestBlockRow {
    const char* name;
    const char* meminfo;   // nullptr: no /proc/meminfo
    const char* buddyinfo; // nullptr: no /proc/buddyinfo
    std::uint64_t expectedBytes;
};

class LargestBlockTest : public ProcFolderTest,
                         public testing::WithParamInterface<LargestBlockRow> {};

TEST_P(LargestBlockTest, FollowsTheProcFolder) {
    const auto& row = GetParam();
    // A null text leaves the file out altogether, which is a different case from an empty file.
    if (row.meminfo != nullptr) {
        proc.write("meminfo", row.meminfo);
    }
    if (row.buddyinfo != nullptr) {
        proc.write("buddyinfo", row.buddyinfo);
    }
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->largestFreeBlockBytes(),
              row.expectedBytes);
}

// The counts after the zone name stand for orders 0, 1, 2 and so on, an order n block being 2^n
// pages. In "4 0 3 0" the last count above zero is at order 2, so the answer is 4 pages, or 16384
// bytes with pages of 4096; how many such blocks are free does not matter. A list that is there
// but all zeros gives 0 and does not fall back to MemAvailable. In the last row the order is so
// high that the size no longer fits 64 bits, and the answer stops at the largest value instead of
// wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Buddyinfo, LargestBlockTest,
    testing::Values(
        LargestBlockRow{"TheLargestFreeOrderInPages", "MemAvailable: 3000 kB\n",
                        "Node 0, zone Normal 4 0 3 0\n", pageBytes() * 4},
        LargestBlockRow{"NothingFreeIsZero", "MemAvailable: 3000 kB\n",
                        "Node 0, zone Normal 0 0 0 0\n", 0},
        LargestBlockRow{"WithoutBuddyinfoIsAvailableMemory", "MemAvailable: 3000 kB\n", nullptr,
                        3000u * 1024},
        LargestBlockRow{
            "AnOrderTooLargeSaturates", nullptr,
            "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
            "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n",
            UINT64_MAX}),
    RowName());

TEST_F(ProcFolderTest, TasksAreTheNumericFolders) {
    // Only 1, 42 and 4711 count. The name 1a starts with a digit but is not a number throughout,
    // and 99 below is a number but not a folder.
    for (const char* name : {"1", "42", "4711", "self", "net", "1a"}) {
        std::filesystem::create_directories(proc.path() / name);
    }
    proc.write("99", "a file, not a process folder");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->runningTasks(), 3u);
}

TEST_F(ProcFolderTest, TasksAreAtLeastThisProcess) {
    // The folder is empty here, so the count found is 0 and the answer is raised to 1.
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->runningTasks(), 1u);
}

TEST_F(ProcFolderTest, DriveDirectoriesFollowTheMountTable) {
    // The second mount point has to be a real directory, since a mount point that is a file does
    // not become a drive.
    TempFolder other;
    proc.write("self/mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + other.path().string() +
                                  " ext4 rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n");
    const auto readings = readingsWith(std::chrono::milliseconds{0});
    EXPECT_EQ(readings->driveDirectories(), (std::vector<std::string>{"/", other.path().string()}))
        << "the root, then the second block device; tmpfs is no drive";
}

TEST_F(ProcFolderTest, DiskSpaceIsTheFileSystemsSize) {
    // No replacement for the space question is set here, so the file system that holds the
    // temporary folder answers, and only relations between its numbers can be checked.
    const auto readings = readingsWith(std::chrono::milliseconds{0});
    const auto space = readings->diskSpace(proc.path().string());
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->availableBytes, space->totalBytes);
    EXPECT_FALSE(readings->diskSpace((proc.path() / "missing").string()).has_value());
}

// Where a drive's question is put: a local disk's directory is asked on the
// calling thread, any other on a worker of its own.
struct AskedWhereRow {
    const char* name;
    const char* type; // the kind of file system mounted on the directory
    bool onTheCallingThread;
};

// Readings whose drives all answer 1024 of 4096 bytes free, and tell which
// thread asked them last.
std::unique_ptr<pelmar::SystemReadings>
readingsTellingWhereAsked(const TempFolder& proc, std::optional<std::thread::id>& askedOn) {
    LinuxOptions options;
    options.procRoot = proc.path();
    // The lambda keeps a reference to the caller's askedOn, so that variable has to live longer
    // than the readings. The tests declare it before them, and it is therefore destroyed after
    // them.
    options.driveSpace = [&askedOn](const std::string&) -> std::optional<SpaceAnswer> {
        askedOn = std::this_thread::get_id();
        return SpaceAnswer{4096, 1024};
    };
    return makeLinuxReadings(options);
}

class AskedWhereTest : public ProcFolderTest, public testing::WithParamInterface<AskedWhereRow> {};

TEST_P(AskedWhereTest, LocalDisksOnTheCallingThread) {
    const auto& row = GetParam();
    TempFolder drive;
    const std::string directory = drive.path().string();
    proc.write("self/mounts",
               "/dev/sda1 / ext4 rw 0 0\nsomewhere " + directory + " " + row.type + " rw 0 0\n");
    std::optional<std::thread::id> askedOn;
    const auto readings = readingsTellingWhereAsked(proc, askedOn);

    const auto space = readings->diskSpace(directory);
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->availableBytes, 1024u);
    ASSERT_TRUE(askedOn.has_value());
    // Comparing the two truth values checks both directions: a local disk must not go to a worker,
    // and any other kind must not stay on this thread.
    EXPECT_EQ(*askedOn == std::this_thread::get_id(), row.onTheCallingThread);
}

// tmpfs counts as local although no disk is behind it. A kind that is not known is treated like a
// network file system, so a new name in the table costs a worker rather than risking a wait on the
// caller's thread.
INSTANTIATE_TEST_SUITE_P(Drives, AskedWhereTest,
                         testing::Values(AskedWhereRow{"Ext4", "ext4", true},
                                         AskedWhereRow{"Tmpfs", "tmpfs", true},
                                         AskedWhereRow{"Nfs", "nfs4", false},
                                         AskedWhereRow{"Fuse", "fuse.sshfs", false},
                                         AskedWhereRow{"UnknownKind", "newfs", false}),
                         pelmar::testing::RowName());

TEST_F(ProcFolderTest, DirectoryThatIsNoMountPointIsAskedOnAWorker) {
    TempFolder drive;
    // By this table the folder lies on the local root, but it has no line of its own, and that
    // alone sends its question to a worker. The root does have a line, so the question for "/"
    // below stays on the calling thread.
    proc.write("self/mounts", "/dev/sda1 / ext4 rw 0 0\n");
    std::optional<std::thread::id> askedOn;
    const auto readings = readingsTellingWhereAsked(proc, askedOn);
    ASSERT_TRUE(readings->diskSpace(drive.path().string()).has_value());
    ASSERT_TRUE(askedOn.has_value());
    EXPECT_NE(*askedOn, std::this_thread::get_id())
        << "a folder could be reached through a link to a network drive";
    ASSERT_TRUE(readings->diskSpace("/").has_value());
    EXPECT_EQ(*askedOn, std::this_thread::get_id());
}

// Where a drive is asked follows the mount table as it is now, for each
// directory: a mount on a drive's directory moves its question off the
// calling thread at the next question, and an unmount brings it back.
TEST_F(ProcFolderTest, WhereADriveIsAskedFollowsTheMountTable) {
    TempFolder first;
    TempFolder second;
    const std::string local = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + first.path().string() +
                              " ext4 rw 0 0\n/dev/sdc1 " + second.path().string() +
                              " ext4 rw 0 0\n";
    // The sshfs line is added after the ext4 line for the same directory, as when one file system
    // is mounted over another; the later line is the one that counts.
    const std::string fuse = local + "sshfs " + first.path().string() + " fuse.sshfs rw 0 0\n";
    proc.write("self/mounts", local);
    std::optional<std::thread::id> askedOn;
    LinuxOptions options;
    options.procRoot = proc.path();
    options.fileSettleTime = std::chrono::seconds{0}; // read again only when the stamp changes
    options.driveSpace = [&askedOn](const std::string&) -> std::optional<SpaceAnswer> {
        askedOn = std::this_thread::get_id();
        return SpaceAnswer{4096, 1024};
    };
    const auto readings = makeLinuxReadings(options);
    const auto askedHere = [&](const std::filesystem::path& directory) {
        // Cleared before each question, so that the thread noted for an earlier one cannot stand
        // in for a question that was never put.
        askedOn.reset();
        EXPECT_TRUE(readings->diskSpace(directory.string()).has_value()) << directory;
        return askedOn == std::this_thread::get_id();
    };

    EXPECT_TRUE(askedHere(first.path()));
    EXPECT_TRUE(askedHere(second.path()));
    proc.write("self/mounts", fuse);
    EXPECT_FALSE(askedHere(first.path())) << "FUSE mounted on it";
    // The table changed for the first directory only, so the second has to stay on the calling
    // thread: the decision is made per directory, not once for the whole table.
    EXPECT_TRUE(askedHere(second.path()));
    proc.write("self/mounts", local);
    EXPECT_TRUE(askedHere(first.path())) << "unmounted again";
}

// --- Where a mount point that could be a drive is looked at --------------

// The looks at mount points, whether they are directories: which thread
// took each, and what they answer. Looks can come from workers, and a worker
// can outlive the readings, so the record is shared and locked.
class LookRecord {
public:
    explicit LookRecord(bool directories) : directories_(directories) {}

    bool look(const std::string& path) {
        std::unique_lock lock(mutex_);
        // Noted before the wait below, so that a test can ask about a look that is still hanging.
        // The wait gives up the mutex while it sleeps, which lets lookedOn(), looks() and open()
        // get in meanwhile.
        lookedOn_[path] = std::this_thread::get_id();
        ++looks_[path];
        if (path == hungPath_) {
            // Bounded, so that a look on the test's own thread fails the test
            // instead of hanging it.
            opened_.wait_for(lock, std::chrono::seconds{10}, [this] { return open_; });
        }
        return directories_;
    }
    // Looks at path hang until open() (or for ten seconds).
    void hang(const std::string& path) {
        // Has to be set before the readings first look at the path, because a look compares the
        // path only once, on its way in.
        const std::lock_guard lock(mutex_);
        hungPath_ = path;
    }
    void open() {
        const std::lock_guard lock(mutex_);
        // Stays true from here on, so a look that starts after open() does not wait either.
        open_ = true;
        opened_.notify_all();
    }
    std::optional<std::thread::id> lookedOn(const std::string& path) {
        const std::lock_guard lock(mutex_);
        const auto found = lookedOn_.find(path);
        // Gives the thread of the latest look at the path, or nothing when there was none, which
        // is how a test tells that a mount was passed over.
        return found == lookedOn_.end() ? std::nullopt : std::optional(found->second);
    }
    int looks(const std::string& path) {
        const std::lock_guard lock(mutex_);
        // A path never looked at gets an entry of 0 here, which does not disturb lookedOn(), since
        // that goes by the other map.
        return looks_[path];
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool directories_;
    std::string hungPath_;
    bool open_ = false;
    std::map<std::string, std::thread::id> lookedOn_;
    std::map<std::string, int> looks_;
};

std::unique_ptr<pelmar::SystemReadings> readingsLookingThrough(const TempFolder& proc,
                                                               std::shared_ptr<LookRecord> record) {
    LinuxOptions options;
    options.procRoot = proc.path();
    options.fileSettleTime = std::chrono::seconds{0};
    // Far below the ten seconds a hung look lasts, so such a look is certain to miss the deadline
    // while the test stays quick.
    options.driveDeadline = std::chrono::milliseconds{100};
    // The lambda holds a shared pointer of its own, so the record lives as long as any copy of the
    // lambda does.
    options.isDirectory = [record](const std::string& path) { return record->look(path); };
    return makeLinuxReadings(options);
}

enum class Looked { nowhere, onTheCallingThread, onAWorker };

struct LookRow {
    const char* name;
    const char* mounts; // a table with /media/disk, the mount that could be D:
    bool directory;     // what the look at /media/disk finds
    bool drive;         // whether /media/disk is D:
    Looked looked;
};

class MountPointLookTest : public ProcFolderTest, public testing::WithParamInterface<LookRow> {};

TEST_P(MountPointLookTest, OnTheCallingThreadOnlyWhereItCannotWait) {
    const auto& row = GetParam();
    proc.write("self/mounts", row.mounts);
    const auto record = std::make_shared<LookRecord>(row.directory);
    const auto readings = readingsLookingThrough(proc, record);

    const auto directories = readings->driveDirectories();
    // The disk is D: only if the list is exactly the root and then /media/disk. For the rows that
    // expect no drive, any other list will do, so what becomes of the root is not checked there.
    EXPECT_EQ(directories.size() == 2 && directories[1] == "/media/disk", row.drive);
    const auto lookedOn = record->lookedOn("/media/disk");
    switch (row.looked) {
    case Looked::nowhere:
        EXPECT_FALSE(lookedOn.has_value()) << "looked at a mount that is no drive";
        break;
    case Looked::onTheCallingThread:
        ASSERT_TRUE(lookedOn.has_value());
        EXPECT_EQ(*lookedOn, std::this_thread::get_id());
        break;
    case Looked::onAWorker:
        ASSERT_TRUE(lookedOn.has_value());
        EXPECT_NE(*lookedOn, std::this_thread::get_id()) << "the look could have hung this thread";
        break;
    }
}

// The type decides, not the device name: fuseblk on /dev/sdb1 is a drive but needs a worker, while
// fuse.hung is dropped without a look although its source starts with /dev/. The way to the mount
// point counts too: an ext4 disk below an nfs4 mount goes to a worker, because reaching
// /media/disk means passing through the network file system. In the overlay row the look finds a
// file, so there is no drive.
INSTANTIATE_TEST_SUITE_P(
    Drives, MountPointLookTest,
    testing::Values(LookRow{"DiskBelowALocalRoot",
                            "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/disk ext4 rw 0 0\n", true,
                            true, Looked::onTheCallingThread},
                    LookRow{"FuseOnABlockDevice",
                            "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/disk fuseblk rw 0 0\n", true,
                            true, Looked::onAWorker},
                    LookRow{"FuseNamedLikeADevice",
                            "/dev/sda1 / ext4 rw 0 0\n/dev/hung /media/disk fuse.hung rw 0 0\n",
                            true, false, Looked::nowhere},
                    LookRow{"DiskBelowANetworkFileSystem",
                            "/dev/sda1 / ext4 rw 0 0\nserver:/x /media nfs4 rw 0 0\n"
                            "/dev/sdb1 /media/disk ext4 rw 0 0\n",
                            true, true, Looked::onAWorker},
                    LookRow{"FileBoundIntoAnOverlay",
                            "overlay / overlay rw 0 0\n/dev/vda /media/disk ext4 rw 0 0\n", false,
                            false, Looked::onAWorker}),
    pelmar::testing::RowName());

TEST_F(ProcFolderTest, MountPointWhoseLookHangsIsADriveAndIsNotLookedAtAgain) {
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/disk fuseblk rw 0 0\n";
    proc.write("self/mounts", table);
    // The record would answer "a directory", but that answer comes too late. The drive in the
    // first list therefore comes from the missed deadline, not from the look.
    const auto record = std::make_shared<LookRecord>(true);
    record->hang("/media/disk");
    const auto readings = readingsLookingThrough(proc, record);
    const std::vector<std::string> withD{"/", "/media/disk"};

    EXPECT_EQ(readings->driveDirectories(), withD) << "a look that did not come back in time";
    ASSERT_TRUE(record->lookedOn("/media/disk").has_value());
    EXPECT_NE(*record->lookedOn("/media/disk"), std::this_thread::get_id());
    // The table changes; the first look is still out.
    proc.write("self/mounts", table + "tmpfs /tmp tmpfs rw 0 0\n");
    // The extra tmpfs line adds no drive; it only changes the file, so that the directories have
    // to be worked out afresh while the first look is still waiting.
    EXPECT_EQ(readings->driveDirectories(), withD);
    EXPECT_EQ(record->looks("/media/disk"), 1) << "looked again while the first look hung";
    // Lets the worker finish now instead of sitting out the rest of its ten seconds.
    record->open();
}

// --- The drive directories worked out again after a change ----------------

// How a text file of the test's own is changed between two readings.
enum class Change { writtenInPlace, replaced, removed };

struct ChangeRow {
    const char* name;
    Change change;
};

// Applies one kind of change to a file in the folder; text is not used for a removal.
void change(const TempFolder& folder, const std::filesystem::path& relative, Change how,
            const std::string& text) {
    switch (how) {
    case Change::writtenInPlace:
        folder.write(relative, text);
        break;
    case Change::replaced: {
        // The text goes to a neighbour first, self/mounts.new for self/mounts, and the rename then
        // puts it under the old name. The path leads to a different file afterwards, where writing
        // in place keeps the same one.
        auto fresh = relative;
        fresh += ".new";
        folder.write(fresh, text);
        std::filesystem::rename(folder.path() / fresh, folder.path() / relative);
        break;
    }
    case Change::removed:
        std::filesystem::remove(folder.path() / relative);
        break;
    }
}

const auto changeRows = testing::Values(ChangeRow{"WrittenInPlace", Change::writtenInPlace},
                                        ChangeRow{"ReplacedByRename", Change::replaced},
                                        ChangeRow{"Removed", Change::removed});

// Runs each test once for every way of changing the mount table, with a second temporary folder
// that supplies real mount points.
class MountTableChangeTest : public ProcFolderTest, public testing::WithParamInterface<ChangeRow> {
protected:
    // A readings object that trusts a file's stamp at once, so that only a
    // change of the stamp makes it read the file again.
    std::unique_ptr<pelmar::SystemReadings> settledReadings() {
        LinuxOptions options;
        options.procRoot = proc.path();
        options.fileSettleTime = std::chrono::seconds{0};
        return makeLinuxReadings(options);
    }

    // A mount table of two disks, the second mounted on mountPoint; the
    // same length whatever mountPoint of the same length.
    static std::string table(const std::filesystem::path& mountPoint) {
        return "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + mountPoint.string() + " ext4 rw 0 0\n";
    }

    TempFolder disk;
};

TEST_P(MountTableChangeTest, IsSeenAtTheNextReading) {
    std::filesystem::create_directory(disk.path() / "a");
    // A mount point that is a file is no drive, so a table that names b instead of a has to lose
    // D:.
    disk.write("b", "a file: no mount point of a drive");
    proc.write("self/mounts", table(disk.path() / "a"));
    const auto readings = settledReadings();
    const std::vector<std::string> both{"/", (disk.path() / "a").string()};
    ASSERT_EQ(readings->driveDirectories(), both) << "D: is the second disk";
    EXPECT_EQ(readings->driveDirectories(), both) << "and stays while nothing changes";

    // The tables for a and b have the same length, so the file's size alone cannot give the change
    // away. For the removed row the new table is never written, and the same list is expected with
    // no mount table at all.
    change(proc, "self/mounts", GetParam().change, table(disk.path() / "b"));
    EXPECT_EQ(readings->driveDirectories(), std::vector<std::string>{"/"})
        << "D: is gone, C: is still the root";
}

INSTANTIATE_TEST_SUITE_P(MountTable, MountTableChangeTest, changeRows, RowName());

TEST_F(ProcFolderTest, TasksCountANumericLinkToAFolder) {
    std::filesystem::create_directories(proc.path() / "7");
    std::filesystem::create_directory_symlink(proc.path() / "7", proc.path() / "8");
    std::filesystem::create_symlink(proc.path() / "missing", proc.path() / "9");
    // 7 is a folder and 8 a link to it, so both count; 9 is a link whose target does not exist and
    // does not.
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->runningTasks(), 2u);
}

} // namespace
