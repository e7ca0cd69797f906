// The Linux readings on a /proc folder of the test's own.
#include "linux_readings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace pelmar::linuxsys;
using pelmar::testing::TempFolder;

class ProcFolderTest : public testing::Test {
protected:
    std::unique_ptr<pelmar::SystemReadings> readingsWith(std::chrono::milliseconds reuse) {
        LinuxOptions options;
        options.procRoot = proc.path();
        options.memoryReuse = reuse;
        return makeLinuxReadings(options);
    }

    static std::uint64_t pageSize() { return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)); }

    TempFolder proc;
};

TEST_F(ProcFolderTest, AvailableMemoryIsMemAvailable) {
    proc.write("meminfo", "MemTotal: 4000 kB\nMemAvailable: 3000 kB\n");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->availableMemoryBytes(), 3000u * 1024);
}

TEST_F(ProcFolderTest, MemoryWithoutMeminfoIsZero) {
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->availableMemoryBytes(), 0u);
}

TEST_F(ProcFolderTest, OneMemoryReadingServesCallsInsideTheReuseTime) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    const auto readings = readingsWith(std::chrono::hours{1});
    const auto first = readings->availableMemoryBytes();
    proc.write("meminfo", "MemAvailable: 1000 kB\n");
    EXPECT_EQ(readings->availableMemoryBytes(), first);
}

TEST_F(ProcFolderTest, WithoutReuseEveryCallReadsAgain) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    const auto readings = readingsWith(std::chrono::milliseconds{0});
    readings->availableMemoryBytes();
    proc.write("meminfo", "MemAvailable: 1000 kB\n");
    EXPECT_EQ(readings->availableMemoryBytes(), 1000u * 1024);
}

TEST_F(ProcFolderTest, LargestBlockIsTheLargestFreeOrderInPages) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    proc.write("buddyinfo", "Node 0, zone Normal 4 0 3 0\n");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->largestFreeBlockBytes(), pageSize() * 4);
}

TEST_F(ProcFolderTest, LargestBlockWithNothingFreeIsZero) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    proc.write("buddyinfo", "Node 0, zone Normal 0 0 0 0\n");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->largestFreeBlockBytes(), 0u);
}

TEST_F(ProcFolderTest, LargestBlockWithoutBuddyinfoIsAvailableMemory) {
    proc.write("meminfo", "MemAvailable: 3000 kB\n");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->largestFreeBlockBytes(), 3000u * 1024);
}

TEST_F(ProcFolderTest, LargestBlockOfAnOrderTooLargeSaturates) {
    proc.write("buddyinfo",
               "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
               "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->largestFreeBlockBytes(), UINT64_MAX);
}

TEST_F(ProcFolderTest, TasksAreTheNumericFolders) {
    for (const char* name : {"1", "42", "4711", "self", "net", "1a"}) {
        std::filesystem::create_directories(proc.path() / name);
    }
    proc.write("99", "a file, not a process folder");
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->runningTasks(), 3u);
}

TEST_F(ProcFolderTest, TasksAreAtLeastThisProcess) {
    EXPECT_EQ(readingsWith(std::chrono::milliseconds{0})->runningTasks(), 1u);
}

TEST_F(ProcFolderTest, DrivesFollowTheMountTable) {
    TempFolder other;
    proc.write("self/mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + other.path().string() +
                                  " ext4 rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n");
    const auto readings = readingsWith(std::chrono::milliseconds{0});
    EXPECT_TRUE(readings->diskFree(3).has_value()) << "C: is the root";
    EXPECT_TRUE(readings->diskFree(4).has_value()) << "D: is the second block device";
    EXPECT_FALSE(readings->diskFree(5).has_value()) << "tmpfs is no drive";
    EXPECT_FALSE(readings->diskFree(1).has_value()) << "A: is not there";
    EXPECT_FALSE(readings->diskFree(27).has_value()) << "there is no letter after Z:";
}

} // namespace
