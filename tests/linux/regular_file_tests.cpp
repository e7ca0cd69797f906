// Opening a regular file by name without opening anything else there: what
// makeOrOpenRegularFile makes, opens and refuses, for each kind of thing under the
// name.
#include "folder_events.h"
#include "regular_file.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pelmar::makeOrOpenRegularFile;
using pelmar::testing::FolderEvents;
using pelmar::testing::PrintTo;
using pelmar::testing::readText;
using pelmar::testing::TempFolder;

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Whatever is put at work/name; outside is a folder beside work.
struct NameRow {
    // Also appears in the message when the row is skipped.
    const char* name;
    // Puts something under the name; false when this machine cannot (a
    // device node needs the superuser).
    std::function<bool(const fs::path& file, const fs::path& outside)> place;
    // The errno value expected in opened.error. It also decides which checks run: 0 expects an
    // open file with its text kept, anything else expects no open at all.
    int error; // 0: opened
};

// Symbolic links give ELOOP whatever they point to, even a missing target. A directory gives
// EISDIR, and a FIFO or device gives EINVAL.
const NameRow kNameRows[] = {
    {"regular_file",
     [](const fs::path& file, const fs::path&) {
         writeFile(file, "kept text");
         return true;
     },
     0},
    {"symbolic_link_to_a_file",
     [](const fs::path& file, const fs::path& outside) {
         writeFile(outside / "target", "precious");
         fs::create_symlink(outside / "target", file);
         return true;
     },
     ELOOP},
    {"symbolic_link_to_dev_null",
     [](const fs::path& file, const fs::path&) {
         fs::create_symlink("/dev/null", file);
         return true;
     },
     ELOOP},
    {"dangling_symbolic_link",
     [](const fs::path& file, const fs::path& outside) {
         // Following this link while creating would make outside/made, which the IN_CREATE watch
         // on that folder reports.
         fs::create_symlink(outside / "made", file);
         return true;
     },
     ELOOP},
    {"directory", [](const fs::path& file, const fs::path&) { return fs::create_directory(file); },
     EISDIR},
    {"fifo",
     [](const fs::path& file, const fs::path&) { return ::mkfifo(file.c_str(), 0600) == 0; },
     EINVAL},
    {"character_device_like_dev_null",
     [](const fs::path& file, const fs::path&) {
         // mknod fails without the needed privilege; the row then returns false and the test is
         // skipped.
         return ::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
     },
     EINVAL},
};

class NameKinds : public testing::TestWithParam<NameRow> {
protected:
    void SetUp() override {
        // Both folders must exist before a row places anything and before the watches are set.
        fs::create_directories(work());
        fs::create_directories(outside());
    }
    fs::path work() const { return folder_.path() / "work"; }
    fs::path outside() const { return folder_.path() / "outside"; }
    fs::path file() const { return work() / "name"; }

    TempFolder folder_;
};

TEST_P(NameKinds, OnlyARegularFileIsOpenedAndNothingElseIsTouched) {
    const auto& row = GetParam();
    if (!row.place(file(), outside())) {
        GTEST_SKIP() << "cannot make a " << row.name << " here (a device node needs the superuser)";
    }
    struct stat before {};
    // lstat records the inode of the name itself, not of a link's target, so the later comparison
    // notices if the entry was replaced.
    ASSERT_EQ(::lstat(file().c_str(), &before), 0);
    // The watches start after the row is placed, so the events come from the call under test and
    // not from the setup.
    FolderEvents workEvents(work(), IN_OPEN | IN_CREATE);
    FolderEvents outsideEvents(outside(), IN_OPEN | IN_CREATE);

    // The flags hold no O_TRUNC, and the regular file row checks that its text survives.
    const auto opened = makeOrOpenRegularFile(file().c_str(), O_WRONLY, 0600);

    EXPECT_EQ(opened.error, row.error);
    EXPECT_FALSE(opened.made) << "something was there";
    EXPECT_EQ(static_cast<bool>(opened.fd), row.error == 0);
    struct stat after {};
    ASSERT_EQ(::lstat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the name stands for another file now";
    EXPECT_TRUE(outsideEvents.seen().empty())
        << "a link was followed: " << testing::PrintToString(outsideEvents.seen());
    if (row.error == 0) {
        // The returned status must describe the very file that stood under the name before the
        // call.
        EXPECT_EQ(opened.status.st_ino, before.st_ino);
        EXPECT_EQ(readText(file()), "kept text") << "opening empties nothing";
    } else {
        // Checked for refused rows only, since a regular file is meant to be opened. Nothing has
        // read the file by this point, so any event would be the call's own.
        EXPECT_TRUE(workEvents.seen().empty())
            << "opened or made: " << testing::PrintToString(workEvents.seen());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NameKinds, testing::ValuesIn(kNameRows),
                         pelmar::testing::RowName());

class RegularFileTest : public testing::Test {
protected:
    fs::path file() const { return folder_.path() / "name"; }
    TempFolder folder_;
};

TEST_F(RegularFileTest, NothingThereIsMadeForItsOwnerOnly) {
    const auto opened = makeOrOpenRegularFile(file().c_str(), O_WRONLY, 0600);
    ASSERT_TRUE(opened.fd);
    EXPECT_TRUE(opened.made);
    EXPECT_EQ(opened.error, 0);
    EXPECT_TRUE(S_ISREG(opened.status.st_mode));
    // The mask 077 picks the group and other permissions. The umask can only take bits away from
    // 0600, so these must be zero on any machine.
    EXPECT_EQ(opened.status.st_mode & 077, 0u);
    ASSERT_EQ(::write(opened.fd.get(), "abc", 3), 3);
    EXPECT_EQ(readText(file()), "abc");
}

TEST_F(RegularFileTest, RefusedRegularFileIsNeverOpened) {
    // Written before the watch begins, so that this open is not counted.
    writeFile(file(), "precious");
    FolderEvents events(folder_.path(), IN_OPEN);
    // The last argument is a check on the file's status. When it returns false, even a regular
    // file is refused with EACCES, and the decision must be made without opening the file.
    const auto opened = makeOrOpenRegularFile(file().c_str(), O_WRONLY, 0600,
                                              [](const struct stat&) { return false; });
    EXPECT_FALSE(opened.fd);
    EXPECT_EQ(opened.error, EACCES);
    EXPECT_TRUE(events.seen().empty()) << testing::PrintToString(events.seen());
}

TEST_F(RegularFileTest, MissingFolderFailsWithWhatOpenSays) {
    const auto opened =
        makeOrOpenRegularFile((folder_.path() / "no" / "name").c_str(), O_WRONLY, 0600);
    EXPECT_FALSE(opened.fd);
    // The parent folder "no" is missing, so the file can be neither opened nor made, and the
    // caller gets that errno unchanged.
    EXPECT_EQ(opened.error, ENOENT);
}

} // namespace
