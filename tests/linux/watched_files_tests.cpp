// Reading whole files, and telling when a file read before must be read
// again.
#include "temp_folder.h"
#include "test_rows.h"
#include "watched_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace pelmar::linuxsys;
using pelmar::FileStamp;
using pelmar::FileWatch;
using pelmar::stampOf;
using pelmar::testing::TempFolder;
namespace fs = std::filesystem;

// Exercises whole-file reading and the two watches that decide whether a file has to be read
// again. The tests put files in a temporary folder, ask the watch, change something and ask again;
// an answer of true also makes FileWatch take the file as read. The last tests do the same with
// the kernel's mount table, one of them in a forked child that mounts and unmounts for itself. A
// settle time of zero lets a file written a moment ago count as unchanged, which the default
// settle time would not.
constexpr std::chrono::seconds noSettling{0};

TEST(ReadWholeFile, ReadsEveryByteAndReplacesTheBuffer) {
    TempFolder folder;
    const std::string text(10000, 'x'); // more than one read's worth
    folder.write("big", text);
    // The stale text shows that a read replaces the buffer and does not append to it.
    std::string buffer = "left over";
    ASSERT_TRUE(readWholeFile((folder.path() / "big").string(), buffer));
    EXPECT_EQ(buffer, text);
    // A short file after a long one: the buffer has to shrink from 10000 bytes to 3, with no tail
    // of the first text left.
    folder.write("small", "abc");
    ASSERT_TRUE(readWholeFile((folder.path() / "small").string(), buffer));
    EXPECT_EQ(buffer, "abc");
}

TEST(ReadWholeFile, ReadsAKernelText) {
    std::string buffer;
    // Files under /proc report a size of 0, so a reader that relied on the reported size would
    // come back with nothing.
    ASSERT_TRUE(readWholeFile("/proc/self/mounts", buffer));
    EXPECT_NE(buffer.find(" / "), std::string::npos) << "the root is in the mount table";
}

TEST(ReadWholeFile, FailsAndEmptiesTheBufferForAMissingFileOrAFolder) {
    TempFolder folder;
    std::string buffer = "left over";
    EXPECT_FALSE(readWholeFile((folder.path() / "missing").string(), buffer));
    EXPECT_TRUE(buffer.empty());
    buffer = "left over";
    // Linux lets a directory be opened read-only and fails only the read itself, so checking the
    // open alone would miss this case.
    EXPECT_FALSE(readWholeFile(folder.path().string(), buffer));
    EXPECT_TRUE(buffer.empty());
}

// --- FileWatch --------------------------------------------------------------

class FileWatchTest : public testing::Test {
protected:
    std::string path() const { return (folder.path() / "SYSTEM.INI").string(); }

    // The watch's first answer, after which the file counts as read.
    void readOnce() { ASSERT_TRUE(watch.needsReading(path())); }

    TempFolder folder;
    FileWatch watch{noSettling};
};

TEST_F(FileWatchTest, AnUnchangedFileIsNotReadAgain) {
    folder.write("SYSTEM.INI", "[drives]\nQ=/srv\n");
    readOnce();
    EXPECT_FALSE(watch.needsReading(path()));
    EXPECT_FALSE(watch.needsReading(path()));
}

TEST_F(FileWatchTest, AMissingFileIsNotAskedAboutAgainUntilItAppears) {
    // Absence is remembered as a state of its own: the first question says yes, later ones no,
    // until the file's appearance counts as a change.
    readOnce();
    EXPECT_FALSE(watch.needsReading(path()));
    folder.write("SYSTEM.INI", "[drives]\n");
    EXPECT_TRUE(watch.needsReading(path()));
    EXPECT_FALSE(watch.needsReading(path()));
}

TEST_F(FileWatchTest, ARemovedFileIsReadAgain) {
    folder.write("SYSTEM.INI", "[drives]\n");
    readOnce();
    fs::remove(path());
    // The answer is yes although nothing is left to read, so that the caller finds out the file is
    // gone.
    EXPECT_TRUE(watch.needsReading(path()));
}

TEST_F(FileWatchTest, AnotherPathIsRead) {
    folder.write("SYSTEM.INI", "[drives]\n");
    folder.write("other/SYSTEM.INI", "[drives]\n");
    readOnce();
    // The name and the text are the same, but what is remembered for one path must not answer for
    // another.
    EXPECT_TRUE(watch.needsReading((folder.path() / "other" / "SYSTEM.INI").string()));
}

TEST_F(FileWatchTest, AFileChangedWithinTheSettleTimeIsReadEveryTime) {
    // Built with the default settle time, unlike the fixture's watch. So soon after a write, a
    // second edit could leave the same timestamp, so the watch keeps saying yes.
    FileWatch settling; // the file was written just now
    folder.write("SYSTEM.INI", "[drives]\n");
    EXPECT_TRUE(settling.needsReading(path()));
    EXPECT_TRUE(settling.needsReading(path()));
}

// The edits of a file that keep its size, each of which must be seen.
enum class Edit { inPlace, inPlaceKeepingTheTime, replaced };

struct EditRow {
    const char* name;
    Edit edit;
};

using pelmar::testing::PrintTo;

class FileEditTest : public FileWatchTest, public testing::WithParamInterface<EditRow> {
protected:
    // Edits the file; false when the file system's clock is too coarse for
    // its stamp to show an edit made this quickly (which the settle time is
    // there to cover).
    bool edit(const std::string& text) {
        // Taken before the edit for two uses: its time is put back in one case, and the whole
        // stamp is compared at the end.
        const FileStamp before = stampOf(path());
        switch (GetParam().edit) {
        case Edit::inPlace:
            folder.write("SYSTEM.INI", text);
            break;
        case Edit::inPlaceKeepingTheTime: {
            // As `touch -r` or a copy that keeps times would leave it.
            folder.write("SYSTEM.INI", text);
            // Sets both the access and the modification time to the old modification time. Size
            // and modification time then match the earlier stamp, but the kernel still moves the
            // change time, which utimensat cannot set.
            const timespec times[2] = {before.modified, before.modified};
            EXPECT_EQ(::utimensat(AT_FDCWD, path().c_str(), times, 0), 0);
            break;
        }
        case Edit::replaced:
            // The new text goes into a second file that is renamed over the first, so the path
            // leads to a different inode.
            folder.write("SYSTEM.INI.new", text);
            fs::rename(folder.path() / "SYSTEM.INI.new", path());
            break;
        }
        return !(stampOf(path()) == before);
    }
};

TEST_P(FileEditTest, IsSeenAtTheNextQuestion) {
    folder.write("SYSTEM.INI", "[drives]\nQ=/srv\n");
    readOnce();
    // Both texts are 16 bytes long and differ only in Q and R, so the size gives no hint of the
    // edit.
    if (!edit("[drives]\nR=/srv\n")) {
        GTEST_SKIP() << "this file system's timestamps cannot tell so quick an edit";
    }
    EXPECT_TRUE(watch.needsReading(path()));
    EXPECT_FALSE(watch.needsReading(path())) << "and only once";
}

INSTANTIATE_TEST_SUITE_P(SameSize, FileEditTest,
                         testing::Values(EditRow{"WrittenInPlace", Edit::inPlace},
                                         EditRow{"WrittenInPlaceKeepingTheModificationTime",
                                                 Edit::inPlaceKeepingTheTime},
                                         EditRow{"ReplacedByRename", Edit::replaced}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- MountTableWatch --------------------------------------------------------

TEST(MountTableWatch, AFileTableIsReadAgainAfterAnEdit) {
    TempFolder folder;
    folder.write("mounts", "/dev/sda1 / ext4 rw 0 0\n");
    const auto path = (folder.path() / "mounts").string();
    MountTableWatch watch(noSettling);
    std::string buffer;
    ASSERT_TRUE(watch.needsReading(path));
    // read takes no path: it reads the table named in the last needsReading call, so the question
    // has to come first.
    ASSERT_TRUE(watch.read(buffer));
    EXPECT_EQ(buffer, "/dev/sda1 / ext4 rw 0 0\n");
    EXPECT_FALSE(watch.needsReading(path));
    // Only one letter differs, so the table keeps its length of 24 bytes.
    folder.write("mounts", "/dev/sdb1 / ext4 rw 0 0\n");
    ASSERT_TRUE(watch.needsReading(path));
    ASSERT_TRUE(watch.read(buffer));
    EXPECT_EQ(buffer, "/dev/sdb1 / ext4 rw 0 0\n");
}

TEST(MountTableWatch, ATableThatCannotBeReadIsAskedForEveryTime) {
    TempFolder folder;
    const auto path = (folder.path() / "mounts").string();
    MountTableWatch watch(noSettling);
    std::string buffer = "left over";
    ASSERT_TRUE(watch.needsReading(path));
    EXPECT_FALSE(watch.read(buffer));
    EXPECT_TRUE(buffer.empty());
    // A failed read leaves the table due. This differs from FileWatch, which stops asking about a
    // missing file after the first answer.
    EXPECT_TRUE(watch.needsReading(path));
    folder.write("mounts", "/dev/sda1 / ext4 rw 0 0\n");
    ASSERT_TRUE(watch.needsReading(path));
    EXPECT_TRUE(watch.read(buffer));
    EXPECT_EQ(buffer, "/dev/sda1 / ext4 rw 0 0\n");
}

TEST(MountTableWatch, TheKernelTableIsNotReadAgainWhileNothingIsMounted) {
    // Uses the default settle time, and the second question must still say no: the kernel's table
    // is not held back as a freshly written file is.
    MountTableWatch watch;
    std::string buffer;
    ASSERT_TRUE(watch.needsReading("/proc/self/mounts"));
    ASSERT_TRUE(watch.read(buffer));
    EXPECT_NE(buffer.find(" / "), std::string::npos);
    EXPECT_FALSE(watch.needsReading("/proc/self/mounts"));
}

// A mount in a mount namespace of the child's own, so that nothing outside
// the test sees it. Exits 0 when the watch saw the mount and the unmount,
// 2 when the namespace cannot be had here.
[[noreturn]] void mountAndWatch(const std::string& mountPoint) {
    // A new mount namespace alone needs privileges. The second attempt adds a user namespace, in
    // which an ordinary user may mount where the system allows it.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        // _Exit runs no destructors or exit handlers, so the forked child cannot delete the
        // temporary folder that the parent still uses.
        std::_Exit(2);
    }
    // A new namespace can still pass mounts on to the one it was copied from. Making the whole
    // tree private stops that, and must come before the first mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::_Exit(2);
    }
    MountTableWatch watch;
    std::string buffer;
    const std::string table = "/proc/self/mounts";
    // Sets the starting point: due at first, read once, then not due. Without that last no, a
    // later yes would prove nothing about the mount.
    if (!watch.needsReading(table) || !watch.read(buffer) || watch.needsReading(table)) {
        std::_Exit(3);
    }
    if (::mount("pelmar-test", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) {
        std::_Exit(2);
    }
    // The blanks around the mount point match the whole field of a table line, not a part of a
    // longer path.
    if (!watch.needsReading(table) || !watch.read(buffer) ||
        buffer.find(" " + mountPoint + " ") == std::string::npos || watch.needsReading(table)) {
        std::_Exit(4);
    }
    if (::umount(mountPoint.c_str()) != 0 || !watch.needsReading(table) || !watch.read(buffer) ||
        buffer.find(" " + mountPoint + " ") != std::string::npos) {
        std::_Exit(5);
    }
    std::_Exit(0);
}

TEST(MountTableWatch, TheKernelTableIsReadAgainAfterAMountAndAnUnmount) {
    TempFolder folder;
    const auto mountPoint = (folder.path() / "mnt").string();
    fs::create_directory(mountPoint);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        mountAndWatch(mountPoint);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this has to hold before the code is looked
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no mount namespace of its own can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: read again unasked, 4: the mount not seen, "
                                         "5: the unmount not seen";
}

} // namespace
