// The writers' lock as another process leaves it, the temporary files of
// writers that died, and what a reader reads again.

#include "file_stamp.h"
#include "profile.h"
#include "profile_fixture.h"
#include "windows.h"

#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace pelmar::testing {
namespace {

const std::string kBefore = "[PelmarGraph]\nMaxMem=1024\n";
const std::string kAfter = "[PelmarGraph]\nMaxMem=2048\n";

// Holds the writers' lock the way another process would: flock locks belong
// to an open file, so a second open of the lock file in this process is
// refused the lock like any other process.
class HeldLock {
public:
    explicit HeldLock(const fs::path& lockFile)
        : fd_(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)) {
        held_ = fd_ && ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
    }
    bool held() const { return held_; }
    void release() { fd_.close(); }

private:
    UniqueFd fd_;
    bool held_ = false;
};

class LockTest : public ProfileTest {
public:
    fs::path lockFile() const { return windowsDir() / ".WIN.INI.lock"; }
    fs::path rootDir() const { return root(); }

    int waits = 0;
    std::function<void(int)> onWait;

protected:
    void SetUp() override {
        setLockWaiter([this](std::chrono::milliseconds step) {
            ++waits;
            if (onWait) {
                onWait(waits);
            }
            std::this_thread::sleep_for(step);
        });
    }
    void TearDown() override {
        setLockWaiter(nullptr);
        ProfileTest::TearDown();
    }
};

// What is in the lock file's place when Setup's OK stores a value.
struct LockCase {
    const char* name;
    std::function<void(LockTest&, std::optional<HeldLock>&)> place;
    BOOL result;
    bool waits; // whether the writer waited for the lock
};

const LockCase kLockCases[] = {
    {"no_lock_file_yet", [](LockTest&, std::optional<HeldLock>&) {}, TRUE, false},
    {"lock_free",
     [](LockTest& t, std::optional<HeldLock>& held) {
         held.emplace(t.lockFile());
         held->release();
     },
     TRUE, false},
    {"lock_held_for_good",
     [](LockTest& t, std::optional<HeldLock>& held) {
         held.emplace(t.lockFile());
         ASSERT_TRUE(held->held());
     },
     FALSE, true},
    {"lock_released_while_waiting",
     [](LockTest& t, std::optional<HeldLock>& held) {
         held.emplace(t.lockFile());
         ASSERT_TRUE(held->held());
         t.onWait = [&held](int waits) {
             if (waits == 3) {
                 held->release();
             }
         };
     },
     TRUE, true},
    {"fifo_in_its_place",
     [](LockTest& t, std::optional<HeldLock>&) {
         ASSERT_EQ(::mkfifo(t.lockFile().c_str(), 0600), 0);
     },
     FALSE, false},
    {"directory_in_its_place",
     [](LockTest& t, std::optional<HeldLock>&) { fs::create_directory(t.lockFile()); }, FALSE,
     false},
    {"symbolic_link_in_its_place",
     [](LockTest& t, std::optional<HeldLock>&) {
         writeText(t.rootDir() / "elsewhere", "not a lock");
         fs::create_symlink(t.rootDir() / "elsewhere", t.lockFile());
     },
     FALSE, false},
};

class LockCases : public LockTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockCases, WriteTakesOnlyARegularFreeLock) {
    const auto& row = GetParam();
    writeIni(kBefore);
    std::optional<HeldLock> held;
    row.place(*this, held);
    const auto kindBefore = fs::symlink_status(lockFile()).type();

    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), row.result);
    EXPECT_EQ(iniText(), row.result ? kAfter : kBefore);
    EXPECT_EQ(waits > 0, row.waits) << waits << " waits";
    if (!row.result) {
        EXPECT_EQ(fs::symlink_status(lockFile()).type(), kindBefore) << "the lock file was changed";
    }
    EXPECT_EQ(fileText(root() / "elsewhere").value_or("not a lock"), "not a lock");
    for (const auto& name : entriesOf(windowsDir())) {
        EXPECT_TRUE(name == "WIN.INI" || name == ".WIN.INI.lock") << "left behind: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, LockCases, ::testing::ValuesIn(kLockCases), RowName());

TEST_F(LockTest, WritesAfterAGiveUpDoNotWaitAgain) {
    writeIni(kBefore);
    HeldLock held(lockFile());
    ASSERT_TRUE(held.held());
    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), FALSE);
    EXPECT_GT(waits, 0);
    const int fullWait = waits;
    // The rest of one dialog's fields: the holder is stuck, so they try a
    // few times instead of each waiting as long again.
    waits = 0;
    EXPECT_EQ(WriteProfileString("PelmarGraph", "SampleRate", "10"), FALSE);
    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxTasks", "10"), FALSE);
    EXPECT_LE(waits, 4);
    EXPECT_GT(fullWait, 4 * 4) << "a full wait takes many steps";
    // Once the lock is let go, the next write takes it.
    held.release();
    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), TRUE);
    EXPECT_EQ(iniText(), kAfter);
}

// A file that may be beside WIN.INI, and whether a writer holding the lock
// removes it: only the temporary files of this user's writers that died,
// never a file a user made or one of a writer still at work.
struct LeftFile {
    const char* name;
    const char* file;
    std::function<void(const fs::path& file, const fs::path& root)> make;
    bool removed;
};

// Another user than the one running the tests (nobody).
constexpr uid_t kOtherUser = 65534;

// Older than any write takes: what a writer that died long ago left.
void makeOld(const fs::path& file) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

void oldFile(const fs::path& file, const fs::path&) {
    writeText(file, "[PelmarGraph]\nMaxMem=1\n");
    makeOld(file);
}

void oldFileOfAnotherUser(const fs::path& file, const fs::path& root) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    oldFile(file, root);
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
}

void youngFile(const fs::path& file, const fs::path&) {
    writeText(file, "[PelmarGraph]\nMaxMem=1\n");
}

const LeftFile kLeftFiles[] = {
    {"temporary_of_a_writer_that_died", ".WIN.INI.pelmar-write.a1B2c3", oldFile, true},
    {"young_temporary_of_a_running_writer", ".WIN.INI.pelmar-write.a1B2c3", youngFile, false},
    {"temporary_of_another_user", ".WIN.INI.pelmar-write.a1B2c3", oldFileOfAnotherUser, false},
    {"user_backup", ".WIN.INI.backup", oldFile, false},
    {"user_copy_with_six_letters", ".WIN.INI.orig12", oldFile, false},
    {"user_bak", ".WIN.INI.bak", oldFile, false},
    {"six_letters_of_another_user", ".WIN.INI.Ab12Cd", oldFileOfAnotherUser, false},
    {"six_letters_of_this_user", ".WIN.INI.Ab12Cd", oldFile, false},
    {"shorter_random_part", ".WIN.INI.pelmar-write.a1B2c", oldFile, false},
    {"longer_random_part", ".WIN.INI.pelmar-write.a1B2c3d", oldFile, false},
    {"other_characters", ".WIN.INI.pelmar-write.a1-2c3", oldFile, false},
    {"without_leading_dot", "WIN.INI.pelmar-write.a1B2c3", oldFile, false},
    {"another_files_temporary", ".SYSTEM.INI.pelmar-write.a1B2c3", oldFile, false},
    {"directory_of_that_name", ".WIN.INI.pelmar-write.d1r2c3",
     [](const fs::path& file, const fs::path&) {
         fs::create_directory(file);
         makeOld(file);
     },
     false},
    {"symbolic_link_of_that_name", ".WIN.INI.pelmar-write.l1n2k3",
     [](const fs::path& file, const fs::path& root) {
         writeText(root / "linked", "keep");
         fs::create_symlink(root / "linked", file);
         makeOld(file);
     },
     false},
    {"fifo_of_that_name", ".WIN.INI.pelmar-write.f1f2o3",
     [](const fs::path& file, const fs::path&) {
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         makeOld(file);
     },
     false},
};

class LeftFiles : public ProfileTest, public ::testing::WithParamInterface<LeftFile> {};

TEST_P(LeftFiles, WriterRemovesOnlyStaleTemporariesOfItsOwn) {
    const auto& row = GetParam();
    writeIni(kBefore);
    row.make(windowsDir() / row.file, root());
    if (IsSkipped()) {
        return;
    }
    ASSERT_TRUE(fs::exists(fs::symlink_status(windowsDir() / row.file)));
    const auto kind = fs::symlink_status(windowsDir() / row.file).type();

    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), TRUE);
    EXPECT_EQ(iniText(), kAfter);
    if (row.removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(windowsDir() / row.file)));
    } else {
        EXPECT_EQ(fs::symlink_status(windowsDir() / row.file).type(), kind) << "removed or changed";
    }
    EXPECT_EQ(fileText(root() / "linked").value_or("keep"), "keep");
}

INSTANTIATE_TEST_SUITE_P(Names, LeftFiles, ::testing::ValuesIn(kLeftFiles), RowName());

// A linked WIN.INI: its target is replaced in the target's folder, and the
// lock, in the Windows directory, covers only that folder.
struct LinkedTemporaryCase {
    const char* name;
    const char* targetFolder; // relative to the test root
    bool removed;             // whether the target's stale temporary goes
};

class LinkedTemporaries : public ProfileTest,
                          public ::testing::WithParamInterface<LinkedTemporaryCase> {};

TEST_P(LinkedTemporaries, RemovedOnlyWhereTheLockIs) {
    const auto& row = GetParam();
    const fs::path folder = root() / row.targetFolder;
    const fs::path target = folder / "win.ini";
    const fs::path stale = folder / ".win.ini.pelmar-write.Zz9Yy8";
    writeText(target, kBefore);
    oldFile(stale, root());
    fs::create_directories(windowsDir());
    fs::create_symlink(target, iniPath());

    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), TRUE);
    EXPECT_EQ(fileText(target), kAfter);
    EXPECT_EQ(fs::exists(stale), !row.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LinkedTemporaries,
    ::testing::Values(LinkedTemporaryCase{"target_beside_the_link", "config/pelmar", true},
                      LinkedTemporaryCase{"target_in_a_shared_folder", "shared", false}),
    RowName());

// What a reader reads again: a file is read once for any number of
// lookups while it keeps its stamp, and read again once it changed.
struct ReadCase {
    const char* name;
    std::function<void(const fs::path& file)> prepare; // before the first lookup
    std::function<void(const fs::path& file)> change;  // after the first lookup
    std::uint64_t opens;                               // for the five lookups
    UINT lastValue;                                    // the last lookup's MaxMem
};

// Waits until the file's last change is long enough past for any later
// change to show in its times. The status-change time cannot be set back,
// so this takes the settle time.
void settle(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + fileSettleTime * 4;
    for (;;) {
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
        const auto last = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
        if (::time(nullptr) - last >= fileSettleTime.count()) {
            return;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << file << " never settled";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Sets the modification time an hour back, as a copy that keeps the times
// of an old file leaves it; the status-change time becomes now.
void setModifiedAnHourBack(const fs::path& file) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

const ReadCase kReadCases[] = {
    {"settled_file_read_once", settle, nullptr, 1, 1024},
    {"recent_file_read_every_time", nullptr, nullptr, 5, 1024},
    // Only the modification time is old: an edit within the same tick as
    // the last change could still leave the times as they are.
    {"old_modification_time_just_set_read_every_time", setModifiedAnHourBack, nullptr, 5, 1024},
    {"replaced_file_read_again", settle,
     [](const fs::path& file) {
         const fs::path replacement = file.parent_path() / "WIN.INI.new";
         writeText(replacement, kAfter + "SampleRate=10\n[Other]\nMaxMem=9\n");
         fs::rename(replacement, file);
         settle(file);
     },
     2, 2048},
    {"edited_in_place_with_old_time_read_again", settle,
     [](const fs::path& file) {
         // The same size, and the modification time put back as it was
         // (touch -r): only the status-change time tells of the edit.
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << kAfter;
         const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         settle(file);
     },
     2, 2048},
};

class ReadCases : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCases, FileReadAgainOnlyWhenItMayHaveChanged) {
    const auto& row = GetParam();
    writeIni(kBefore + "SampleRate=10\n[Other]\nMaxMem=9\n");
    if (row.prepare) {
        row.prepare(iniPath());
    }
    const Installed<CountedOpens> counted;
    EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 1), 1024u);
    if (row.change) {
        row.change(iniPath());
    }
    EXPECT_EQ(GetProfileInt("PelmarGraph", "SampleRate", 1), 10u);
    EXPECT_EQ(GetProfileInt("pelmargraph", "MaxTasks", 50), 50u);
    EXPECT_EQ(GetProfileInt("PelmarGraph", "HardDrives", 1), 1u);
    EXPECT_EQ(GetProfileInt(" PelmarGraph ", "MaxMem", 1), row.lastValue);
    EXPECT_EQ(counted.opens(), row.opens);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadCases, ::testing::ValuesIn(kReadCases), RowName());

} // namespace
} // namespace pelmar::testing
