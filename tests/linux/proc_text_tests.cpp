// Reading /proc texts and converting sizes, on fixed texts.
#include "linux_readings.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace pelmar::linuxsys;

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// --- /proc/meminfo --------------------------------------------------------

struct MemInfoRow {
    // The rows hold plain pointers to string literals, which live as long as the program, so gtest
    // can copy and store a row without the text going away.
    const char* name;
    const char* text;
    // No value and zero are different answers here: "MemAvailable: 0 kB" must give 0, while a text
    // without a usable figure must give nullopt.
    std::optional<std::uint64_t> expected;
};

// The fixture has no state of its own. Each row runs as a separate test, so one failing text does
// not stop the others from being tried.
class MemAvailableTest : public testing::TestWithParam<MemInfoRow> {};

// Comparing the optionals themselves checks both presence and value, so a parser that returned 0
// for a missing line would fail the rows that expect nullopt.
TEST_P(MemAvailableTest, IsReadInBytes) {
    EXPECT_EQ(parseMemAvailable(GetParam().text), GetParam().expected);
}

// The kB figure is multiplied by 1024, so 7 kB gives 7168. In TooLargeForBytes the number is 2^64
// - 1: it still fits 64 bits, but its product with 1024 does not, and the answer must be nullopt
// and not a wrapped value. The key has to begin a line, which is why the XMemAvailable row gives
// 7168 and not 5120, and its number has to stand on that same line. Of two matching lines the
// first wins.
INSTANTIATE_TEST_SUITE_P(
    Meminfo, MemAvailableTest,
    testing::Values(
        MemInfoRow{"Typical",
                   "MemTotal:       32902600 kB\nMemFree:         1650236 kB\n"
                   "MemAvailable:   24358312 kB\nBuffers:          402832 kB\n",
                   24358312ull * 1024},
        MemInfoRow{"LastLineWithoutNewline", "MemFree: 5 kB\nMemAvailable: 7 kB", 7168},
        MemInfoRow{"Zero", "MemAvailable:       0 kB\n", 0},
        MemInfoRow{"Missing", "MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
        MemInfoRow{"NotANumber", "MemAvailable: lots\n", std::nullopt},
        MemInfoRow{"TooLargeForBytes", "MemAvailable: 18446744073709551615 kB\n", std::nullopt},
        MemInfoRow{"KeyInsideALineIsNotIt", "XMemAvailable: 5 kB\nMemAvailable: 7 kB\n", 7168},
        MemInfoRow{"FirstOfTwo", "MemAvailable: 1 kB\nMemAvailable: 2 kB\n", 1024},
        MemInfoRow{"NumberOnTheNextLineIsNotIt", "MemAvailable:\n5 kB\n", std::nullopt},
        MemInfoRow{"Empty", "", std::nullopt}),
    RowName());

// --- /proc/buddyinfo ------------------------------------------------------

struct BuddyRow {
    const char* name;
    const char* text;
    // The order is the zero-based position of a count after the zone name. Two kinds of nothing
    // are kept apart: -1 says counts were read and all were zero, nullopt says no counts were
    // found.
    std::optional<int> expected;
};

class LargestOrderTest : public testing::TestWithParam<BuddyRow> {};

// One answer covers all zones of the text: each zone has its own highest order with a nonzero
// count, and the largest of these is expected.
TEST_P(LargestOrderTest, IsTheHighestOrderWithAFreeBlock) {
    EXPECT_EQ(largestFreeOrder(GetParam().text), GetParam().expected);
}

// In HighestOrderInAnotherZone the DMA counts 1 1 1 0 reach order 2 and the Normal counts 5 5 0 0
// 0 2 0 reach order 5, so the result is 5. A word ends the counts of its line but keeps those
// before it: "0 2 x 5" gives 1, as the 5 is no longer read, and "0 2x 5" gives 1 too, because the
// 2 still counts. Zero is judged by value, not by the first digit: 007 is a free block and 000 is
// none. A zone line without counts does not spoil the lines around it.
INSTANTIATE_TEST_SUITE_P(
    Buddyinfo, LargestOrderTest,
    testing::Values(
        BuddyRow{"SeveralZones",
                 "Node 0, zone      DMA      0      0      0      0      0      0      0      0  "
                 "    1      1      3 \n"
                 "Node 0, zone   Normal   2723   2291   2110   1308    668    454    246    110  "
                 "   88     65    215 \n",
                 10},
        BuddyRow{"HighestOrderInAnotherZone",
                 "Node 0, zone DMA 1 1 1 0\nNode 0, zone Normal 5 5 0 0 0 2 0\n", 5},
        BuddyRow{"OnlySinglePages", "Node 0, zone Normal 12 0 0 0\n", 0},
        BuddyRow{"NothingFree", "Node 0, zone Normal 0 0 0 0\n", -1},
        BuddyRow{"NoZoneLines", "something else\n", std::nullopt},
        BuddyRow{"ZoneWithoutCounts", "Node 0, zone Normal\n", std::nullopt},
        BuddyRow{"TabsBetweenCounts", "Node 0, zone Normal\t0\t3\t0\n", 1},
        BuddyRow{"LeadingZeros", "Node 0, zone Normal 00 007 000\n", 1},
        BuddyRow{"CountsEndAtAWord", "Node 0, zone Normal 0 2 x 5\n", 1},
        BuddyRow{"CountRunIntoAWordEndsThem", "Node 0, zone Normal 0 2x 5\n", 1},
        BuddyRow{"LastLineWithoutNewline", "Node 0, zone DMA 1\nNode 0, zone Normal 0 0 9", 2},
        BuddyRow{"ALineWithoutCountsAmongOthers", "Node 0, zone DMA\nNode 0, zone Normal 0 4\n", 1},
        BuddyRow{"Empty", "", std::nullopt}),
    RowName());

// --- NSpid ------------------------------------------------------------------

struct NamespacePidRow {
    const char* name;
    const char* text;
    // Holds how many pids the line lists, not a pid: "4567 12 1" gives 3. A line without pids
    // gives nullopt and not 0.
    std::optional<unsigned> expected;
};

class NamespacePidTest : public testing::TestWithParam<NamespacePidRow> {};

TEST_P(NamespacePidTest, CountsThePidsOfTheNSpidLine) {
    EXPECT_EQ(namespacePidCount(GetParam().text), GetParam().expected);
}

// Unlike the buddyinfo counts, a word among the pids makes the whole line unusable: "12 x" gives
// nullopt and not 1. In OwnNamespace the NSpgid line that follows must not add to the count.
INSTANTIATE_TEST_SUITE_P(
    Status, NamespacePidTest,
    testing::Values(NamespacePidRow{"OwnNamespace",
                                    "Name:\tpelmar\nTgid:\t12084\nNSpid:\t12084\nNSpgid:\t1\n", 1},
                    NamespacePidRow{"NestedNamespace", "NSpid:\t4567\t12\t1\n", 3},
                    NamespacePidRow{"LastLineWithoutNewline", "Pid:\t9\nNSpid:\t9", 1},
                    NamespacePidRow{"NoNSpidLine", "Name:\tpelmar\nPid:\t12084\n", std::nullopt},
                    NamespacePidRow{"NoPids", "NSpid:\n", std::nullopt},
                    NamespacePidRow{"NotAllNumbers", "NSpid:\t12 x\n", std::nullopt}),
    RowName());

// --- Whether a proc mount hides processes ----------------------------------

struct HiddenRow {
    const char* name;
    const char* mounts;
    // True where a listing of the mount would lack processes of other users. Being refused entry
    // to a folder that is still listed does not count as hiding.
    bool hides;
};

class HiddenProcessesTest : public testing::TestWithParam<HiddenRow> {};

// The mount point is passed in along with the table, so an option on a proc mounted elsewhere,
// such as /srv/jail/proc, must not affect the answer for /proc.
TEST_P(HiddenProcessesTest, OnlyHidepidThatLeavesFoldersOutHides) {
    EXPECT_EQ(hidesOtherUsersProcesses(GetParam().mounts, "/proc"), GetParam().hides);
}

// Each hidepid mode appears as a word and as a number, since both spellings have to give the same
// answer. The value ends at the next comma, as in "hidepid=ptraceable,gid=27". With two mounts on
// /proc the later one decides, because it covers the earlier. The type has to be proc as well: a
// tmpfs on /proc with hidepid=2 hides nothing.
INSTANTIATE_TEST_SUITE_P(
    Mounts, HiddenProcessesTest,
    testing::Values(
        HiddenRow{"NoOption", "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n", false},
        HiddenRow{"Invisible", "proc /proc proc rw,relatime,hidepid=invisible 0 0\n", true},
        HiddenRow{"InvisibleByNumber", "proc /proc proc rw,relatime,hidepid=2 0 0\n", true},
        HiddenRow{"Ptraceable", "proc /proc proc rw,hidepid=ptraceable,gid=27 0 0\n", true},
        HiddenRow{"PtraceableByNumber", "proc /proc proc rw,hidepid=4 0 0\n", true},
        // Folders closed to other users are still listed.
        HiddenRow{"NoAccess", "proc /proc proc rw,hidepid=noaccess 0 0\n", false},
        HiddenRow{"NoAccessByNumber", "proc /proc proc rw,hidepid=1 0 0\n", false},
        HiddenRow{"Off", "proc /proc proc rw,hidepid=off 0 0\n", false},
        HiddenRow{"AnotherMountPoint",
                  "proc /proc proc rw 0 0\n"
                  "proc /srv/jail/proc proc rw,hidepid=2 0 0\n",
                  false},
        HiddenRow{"LastMountThereCounts",
                  "proc /proc proc rw 0 0\n"
                  "proc /proc proc rw,hidepid=2 0 0\n",
                  true},
        HiddenRow{"NotAProcFileSystem", "tmpfs /proc tmpfs rw,hidepid=2 0 0\n", false},
        HiddenRow{"NoProcMount", "/dev/vda / ext4 rw 0 0\n", false}),
    RowName());

// --- /proc/self/mounts ----------------------------------------------------

TEST(Mounts, FieldsAreSplitAndUnescaped) {
    // The doubled backslashes put a literal \040 and \134 into the text, the octal escapes for a
    // space (32) and a backslash (92). The line "short" has too few fields and is dropped, so five
    // lines give four mounts and the tmpfs line, which lacks a newline, lands at index 3.
    const auto mounts = parseMounts("/dev/sda1 / ext4 rw 0 0\n"
                                    "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
                                    "/dev/sdc1 /back\\134slash ext4 rw 0 0\n"
                                    "short\n"
                                    "tmpfs /tmp tmpfs rw 0 0");
    // An assertion that ends the test, because the lines below index up to mounts[3], which would
    // be undefined on a shorter vector.
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[0].source, "/dev/sda1");
    EXPECT_EQ(mounts[0].target, "/");
    EXPECT_EQ(mounts[1].target, "/media/My Disk");
    EXPECT_EQ(mounts[2].target, "/back\\slash");
    EXPECT_EQ(mounts[3].source, "tmpfs");
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[1].type, "vfat");
    EXPECT_EQ(mounts[3].type, "tmpfs");
}

struct WaitRow {
    const char* name;
    const char* mounts;
    const char* directory;
    // True needs the directory to be written exactly as a mount point of the table; a folder
    // inside a local disk already gives false.
    bool answersWithoutWaiting;
};

class AnswersWithoutWaitingTest : public testing::TestWithParam<WaitRow> {};

// The mounts above the directory matter as well as its own: /data/db is reached through / and
// /data, all ext4, and passes, while /mnt/nfs/scratch lies below an nfs4 mount and does not.
TEST_P(AnswersWithoutWaitingTest, OnlyLocalFileSystemsAllTheWay) {
    const auto& row = GetParam();
    EXPECT_EQ(answersWithoutWaiting(parseMounts(row.mounts), row.directory),
              row.answersWithoutWaiting);
}

// Line order carries meaning in this table. /srv appears first as btrfs and then as FUSE, so the
// FUSE mount is the one on top. Many rows below share the table, so an added or moved line can
// change the answer of several of them.
constexpr const char* desktop = "/dev/sda1 / ext4 rw 0 0\n"
                                "proc /proc proc rw 0 0\n"
                                "/dev/sdb1 /media/usb vfat rw 0 0\n"
                                "server:/export /mnt/nfs nfs4 rw 0 0\n"
                                "tmpfs /mnt/nfs/scratch tmpfs rw 0 0\n"
                                "sshfs#me@host: /home/me/remote fuse.sshfs rw 0 0\n"
                                "/dev/sdc1 /media/windows fuseblk rw 0 0\n"
                                "/dev/sdd1 /media/My\\040Disk xfs rw 0 0\n"
                                "/dev/sde1 /srv btrfs rw 0 0\n"
                                "gvfsd-fuse /srv fuse.gvfsd-fuse rw 0 0\n"
                                "/dev/sdf1 /data ext4 rw 0 0\n"
                                "/dev/sdf2 /data/db ext4 rw 0 0\n";

// Paths are compared as written, without tidying: /media/usb passes, but /media/usb/,
// /media/usb/../usb and media/usb do not. FuseMountedOverByADisk is the reverse of the /srv case,
// an ext4 mount covering a FUSE one, and gives true. A fuseblk mount is refused here although the
// drive list further down accepts it.
INSTANTIATE_TEST_SUITE_P(
    Mounts, AnswersWithoutWaitingTest,
    testing::Values(WaitRow{"RootOnADisk", desktop, "/", true},
                    WaitRow{"DiskBelowTheRoot", desktop, "/media/usb", true},
                    WaitRow{"EscapedMountPoint", desktop, "/media/My Disk", true},
                    WaitRow{"DiskBelowAnotherDisk", desktop, "/data/db", true},
                    WaitRow{"NetworkFileSystem", desktop, "/mnt/nfs", false},
                    WaitRow{"MemoryBelowANetworkFileSystem", desktop, "/mnt/nfs/scratch", false},
                    WaitRow{"Fuse", desktop, "/home/me/remote", false},
                    WaitRow{"FuseOnABlockDevice", desktop, "/media/windows", false},
                    WaitRow{"MountedOverByFuse", desktop, "/srv", false},
                    WaitRow{"NotAMountPoint", desktop, "/home", false},
                    WaitRow{"FolderOfADisk", desktop, "/data/db/tables", false},
                    WaitRow{"TrailingSlash", desktop, "/media/usb/", false},
                    WaitRow{"DotDot", desktop, "/media/usb/../usb", false},
                    WaitRow{"Relative", desktop, "media/usb", false},
                    WaitRow{"Empty", desktop, "", false}, WaitRow{"NoMountTable", "", "/", false},
                    WaitRow{"RootOverlay", "overlay / overlay rw 0 0\n", "/", false},
                    WaitRow{"FuseMountedOverByADisk",
                            "/dev/sda1 / ext4 rw 0 0\nx /mnt fuse.x rw 0 0\n"
                            "/dev/sdb1 /mnt ext4 rw 0 0\n",
                            "/mnt", true},
                    WaitRow{"LineWithoutAKind", "/dev/sda1 /\n", "/", false}),
    RowName());

struct DriveMapRow {
    const char* name;
    const char* mounts;
    std::set<std::string> notDirectories;
    // The order is part of the expectation: the root first, even for an empty mount table, then
    // the other drives as the table lists them.
    std::vector<std::string> expected;
    // The mount points asked about, whether they are directories: only
    // those that could be drives.
    std::vector<std::string> lookedAt;
};

class DefaultDrivesTest : public testing::TestWithParam<DriveMapRow> {};

// The directory check is passed in as a function, so no real file system is touched and the test
// can record which paths were asked about.
TEST_P(DefaultDrivesTest, AreTheRootThenFurtherBlockDevices) {
    const auto& row = GetParam();
    std::vector<std::string> lookedAt;
    int looks = 0;
    // Captures by reference, so that what the call records in looks and lookedAt can be read after
    // defaultDriveDirectories returns.
    const auto areDirectories = [&](const std::vector<std::string>& paths) {
        ++looks;
        lookedAt = paths;
        std::vector<bool> directories;
        for (const auto& path : paths) {
            // One answer per path, in the order of the paths, so that each answer can be matched
            // to its path by index.
            directories.push_back(!row.notDirectories.contains(path));
        }
        return directories;
    };
    EXPECT_EQ(defaultDriveDirectories(parseMounts(row.mounts), areDirectories), row.expected);
    // If the check is not called at all, lookedAt stays empty, which is what rows with an empty
    // last list expect.
    EXPECT_EQ(lookedAt, row.lookedAt);
    // lookedAt keeps just the latest call, so the number of calls is checked too. Zero calls are
    // fine when no mount point qualifies.
    EXPECT_LE(looks, 1) << "the mount points are asked about all at once";
}

// The lists in a row are notDirectories, expected and lookedAt. A repeated device is dropped after
// the question: /srv/home is asked about but not returned. The root's own device is dropped before
// it, and the root is the last mount on /, so with sdb1 over sda1 the mount of sda1 on /old is a
// drive. In FileMountPointsAreSkipped the refused /etc/hosts must not use up /dev/vda, or /work
// would be lost. FUSE mounts with a /dev source are not even asked about, except fuseblk.
INSTANTIATE_TEST_SUITE_P(
    Mounts, DefaultDrivesTest,
    testing::Values(
        DriveMapRow{"RootOnly", "/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\n", {}, {"/"}, {}},
        DriveMapRow{"NoMountTable", "", {}, {"/"}, {}},
        DriveMapRow{"FurtherDisksInMountOrder",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /home ext4 rw 0 0\n"
                    "tmpfs /tmp tmpfs rw 0 0\n/dev/sdc1 /data xfs rw 0 0\n",
                    {},
                    {"/", "/home", "/data"},
                    {"/home", "/data"}},
        DriveMapRow{"SecondMountOfADeviceIsSkipped",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /home ext4 rw 0 0\n"
                    "/dev/sdb1 /srv/home ext4 rw 0 0\n",
                    {},
                    {"/", "/home"},
                    {"/home", "/srv/home"}},
        DriveMapRow{"RootDeviceElsewhereIsSkipped",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/sda1 /mnt/again ext4 rw 0 0\n",
                    {},
                    {"/"},
                    {}},
        DriveMapRow{"RootMountedOverUsesTheLastRoot",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 / ext4 rw 0 0\n"
                    "/dev/sda1 /old ext4 rw 0 0\n",
                    {},
                    {"/", "/old"},
                    {"/old"}},
        DriveMapRow{"FileMountPointsAreSkipped",
                    "overlay / overlay rw 0 0\n/dev/vda /etc/hosts ext4 rw 0 0\n"
                    "/dev/vda /work ext4 rw 0 0\n",
                    {"/etc/hosts"},
                    {"/", "/work"},
                    {"/etc/hosts", "/work"}},
        DriveMapRow{"FuseNamedLikeADeviceIsNoDrive",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/hung /mnt/hung fuse.slow rw 0 0\n"
                    "/dev/sdb1 /data ext4 rw 0 0\n",
                    {},
                    {"/", "/data"},
                    {"/data"}},
        DriveMapRow{"PlainFuseNamedLikeADeviceIsNoDrive",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /mnt/x fuse rw 0 0\n",
                    {},
                    {"/"},
                    {}},
        DriveMapRow{"FuseOnABlockDeviceIsADrive",
                    "/dev/sda1 / ext4 rw 0 0\n/dev/sdc1 /media/windows fuseblk rw 0 0\n",
                    {},
                    {"/", "/media/windows"},
                    {"/media/windows"}}),
    RowName());

} // namespace
