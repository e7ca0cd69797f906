// Where WIN.INI lives, and how a write treats the file on disk: links,
// permission bits, owner, and writes that cannot be made.

#include "profile.h"
#include "profile_fixture.h"
#include "windows.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>

namespace pelmar::testing {
namespace {

// Checks which directory WIN.INI is looked for in, and what a write does to the file on disk. The
// write tests share one change, MaxMem from 1024 to 2048, so kNew is kOld with that single value
// replaced. Failures come from real conditions, such as links, modes and limits, or from a
// FailingStep installed for a scope, which makes one file operation report an error. After a
// failed write, the tests look at the folder's entries as well as the text, so that a leftover
// temporary file is noticed.
const std::string kOld = "; kept as it is\n[PelmarGraph]\nMaxMem=1024\nSampleRate=1000\n";
const std::string kNew = "; kept as it is\n[PelmarGraph]\nMaxMem=2048\nSampleRate=1000\n";

BOOL writeMaxMem() {
    return WriteProfileString("PelmarGraph", "MaxMem", "2048");
}

// ---------------------------------------------------------------------------
// Location

struct LocationCase {
    const char* name;
    std::optional<std::string> xdgConfigHome; // relative to the test root when not absolute
    // True puts the test root in front of the value; false passes it as it stands, as the empty
    // and the relative rows need.
    bool xdgIsAbsolute;
    const char* expected; // the Windows directory, relative to the test root
};

class ProfileLocation : public ProfileTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(ProfileLocation, WindowsDirectoryFollowsEnvironment) {
    const auto& row = GetParam();
    std::optional<std::string> xdg = row.xdgConfigHome;
    if (xdg && row.xdgIsAbsolute) {
        xdg = (root() / *xdg).string();
    }
    ScopedEnv config("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(windowsDirectory(), root() / row.expected);
    EXPECT_EQ(profilePath(), root() / row.expected / "WIN.INI");
}

// An unset, an empty and a relative value all lead to .config under the home directory; only an
// absolute one is used.
INSTANTIATE_TEST_SUITE_P(
    Environment, ProfileLocation,
    ::testing::Values(
        LocationCase{"xdg_config_home_set", "xdg", true, "xdg/pelmar"},
        LocationCase{"xdg_config_home_unset", std::nullopt, false, "home/.config/pelmar"},
        LocationCase{"xdg_config_home_empty", "", false, "home/.config/pelmar"},
        LocationCase{"xdg_config_home_relative", "relative/dir", false, "home/.config/pelmar"}),
    RowName());

// The Windows directory is asked at every sample and kept between calls:
// whatever the process does to a variable it comes from shows at the next
// call, including a change in place of a string put into the environment.
struct ChangeRow {
    const char* name;
    std::optional<std::string> configBefore; // under the test root
    std::optional<std::string> configAfter;
    const char* homeAfter; // under the test root
    const char* expectedAfter;
};

class WindowsDirectoryChange : public ProfileTest, public ::testing::WithParamInterface<ChangeRow> {
protected:
    // Passes nullopt through, so that a variable meant to be unset does not turn into the root
    // path.
    std::optional<std::string> underRoot(const std::optional<std::string>& name) const {
        return name ? std::optional<std::string>((root() / *name).string()) : std::nullopt;
    }
};

TEST_P(WindowsDirectoryChange, ShowsAtTheNextCall) {
    const ChangeRow& row = GetParam();
    ScopedEnv config("XDG_CONFIG_HOME", underRoot(row.configBefore));
    ScopedEnv home("HOME", (root() / "home").string());
    const fs::path before = windowsDirectory();
    // The repeated call makes sure that an answer is already kept, so that a stale one would show
    // after the change below.
    ASSERT_EQ(windowsDirectory(), before);
    ScopedEnv configAfter("XDG_CONFIG_HOME", underRoot(row.configAfter));
    ScopedEnv homeAfter("HOME", (root() / row.homeAfter).string());
    EXPECT_EQ(windowsDirectory(), root() / row.expectedAfter);
    EXPECT_EQ(profilePath(), root() / row.expectedAfter / "WIN.INI");
}

// In the first row the answer moves from xdg/pelmar to other/pelmar. HOME matters only in rows
// that end without XDG_CONFIG_HOME, which is why home_moved leaves that variable unset throughout.
INSTANTIATE_TEST_SUITE_P(
    Environment, WindowsDirectoryChange,
    ::testing::Values(ChangeRow{"config_home_moved", "xdg", "other", "home", "other/pelmar"},
                      ChangeRow{"config_home_set", std::nullopt, "xdg", "home", "xdg/pelmar"},
                      ChangeRow{"config_home_unset", "xdg", std::nullopt, "home",
                                "home/.config/pelmar"},
                      ChangeRow{"home_moved", std::nullopt, std::nullopt, "elsewhere",
                                "elsewhere/.config/pelmar"}),
    RowName());

TEST_F(ProfileTest, AVariableChangedInPlaceShowsAtTheNextCall) {
    // putenv puts the string itself into the environment: a change of its
    // text leaves getenv's pointer as it was.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    // The environment points into this string from putenv on, so the variable has to be unset
    // before the string is destroyed.
    std::string variable = "XDG_CONFIG_HOME=" + (root() / "aaa").string();
    ASSERT_EQ(::putenv(variable.data()), 0);
    EXPECT_EQ(windowsDirectory(), root() / "aaa/pelmar");
    // Three letters replace three, so the string keeps its buffer and getenv its pointer. Kept
    // data checked by pointer alone would still answer aaa/pelmar.
    variable.replace(variable.size() - 3, 3, "bbb");
    EXPECT_EQ(windowsDirectory(), root() / "bbb/pelmar");
    ::unsetenv("XDG_CONFIG_HOME"); // before the string goes
}

TEST_F(ProfileTest, WithoutHomeVariableUsesAccountHome) {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    const fs::path dir = windowsDirectory();
    // The account's home differs between machines, so only the shape is checked: an absolute path
    // that ends in .config/pelmar.
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_EQ(dir.filename(), "pelmar");
    EXPECT_EQ(dir.parent_path().filename(), ".config");
}

TEST_F(ProfileTest, FirstWriteCreatesOwnerOnlyDirectoryAndFile) {
    // Neither the config folder nor the one inside it exists yet, so the write has to create two
    // levels, and both must come out as 0700.
    ASSERT_FALSE(fs::exists(root() / "config"));
    ASSERT_EQ(writeMaxMem(), TRUE);
    EXPECT_EQ(permissionsOf(root() / "config"), 0700u);
    EXPECT_EQ(permissionsOf(windowsDir()), 0700u);
    EXPECT_EQ(permissionsOf(iniPath()), 0600u);
    EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 0), 2048);
}

TEST_F(ProfileTest, WithoutXdgConfigHomeWritesUnderHome) {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_EQ(writeMaxMem(), TRUE);
    EXPECT_EQ(fileText(root() / "home/.config/pelmar/WIN.INI"), "[PelmarGraph]\nMaxMem=2048\n");
    EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 0), 2048);
}

TEST_F(ProfileTest, ReadCreatesNothing) {
    // The 1024 is the default passed in, returned because there is no file.
    EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 1024), 1024);
    EXPECT_FALSE(fs::exists(root() / "config"));
}

// ---------------------------------------------------------------------------
// What a replacement keeps

class ProfileModes : public ProfileTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ProfileModes, PermissionBitsKept) {
    writeIni(kOld);
    // The file is replaced by a new one, so its mode has to be carried over. With 0666, bits given
    // only at creation would be cut by a usual umask such as 022.
    fs::permissions(iniPath(), static_cast<fs::perms>(GetParam()));
    ASSERT_EQ(writeMaxMem(), TRUE);
    EXPECT_EQ(iniText(), kNew);
    EXPECT_EQ(permissionsOf(iniPath()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, ProfileModes, ::testing::Values(0600u, 0640u, 0604u, 0666u, 0660u),
                         [](const auto& info) {
                             char name[16];
                             // A name such as mode_0640 takes 9 characters and the closing null,
                             // which fits the 16 bytes.
                             std::snprintf(name, sizeof name, "mode_%04o", info.param);
                             return std::string(name);
                         });

TEST_F(ProfileTest, GroupKeptWhenRootWrites) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file a group it is not in";
    }
    writeIni(kOld);
    // A file that root creates would usually get root's group, so a different group shows that the
    // old one was carried over.
    ASSERT_EQ(::chown(iniPath().c_str(), 0, 4322), 0);
    ASSERT_EQ(writeMaxMem(), TRUE);
    struct stat status {};
    ASSERT_EQ(::stat(iniPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 4322u);
    EXPECT_EQ(iniText(), kNew);
}

struct LinkCase {
    const char* name;
    bool relative; // the link text is relative to the link's folder
    bool chained;  // WIN.INI -> a second link -> the file
};

class ProfileLinks : public ProfileTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ProfileLinks, LinkStaysLinkAndTargetIsReplaced) {
    const auto& row = GetParam();
    const fs::path elsewhere = root() / "elsewhere";
    const fs::path real = elsewhere / "real.ini";
    writeText(real, kOld);
    fs::permissions(real, static_cast<fs::perms>(0640));
    fs::create_directories(windowsDir());

    // What the link at WIN.INI is made to name: the file itself, or a second link beside it.
    fs::path pointee = real;
    if (row.chained) {
        pointee = elsewhere / "middle.ini";
        // Link text is resolved from the folder that holds the link, so this leads to
        // elsewhere/real.ini whatever the current directory is.
        fs::create_symlink("real.ini", pointee);
    }
    // For the row named relative this gives ../../elsewhere/real.ini, counted from config/pelmar.
    const fs::path linkText = row.relative ? fs::relative(pointee, windowsDir()) : pointee;
    fs::create_symlink(linkText, iniPath());

    ASSERT_EQ(writeMaxMem(), TRUE);
    // Renaming a new file onto WIN.INI itself would put a plain file in the link's place and leave
    // the target with the old text.
    ASSERT_TRUE(fs::is_symlink(iniPath()));
    EXPECT_EQ(fs::read_symlink(iniPath()), linkText);
    if (row.chained) {
        EXPECT_TRUE(fs::is_symlink(pointee));
    }
    EXPECT_EQ(fileText(real), kNew);
    EXPECT_EQ(permissionsOf(real), 0640u);
    EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 0), 2048);
    const std::set<std::string> expected = row.chained
                                               ? std::set<std::string>{"real.ini", "middle.ini"}
                                               : std::set<std::string>{"real.ini"};
    // The target's folder may hold only what the test put there, so a temporary file left beside
    // the target fails here.
    EXPECT_EQ(entriesOf(elsewhere), expected);
    expectOnlyProfileFiles();
}

INSTANTIATE_TEST_SUITE_P(Links, ProfileLinks,
                         ::testing::Values(LinkCase{"absolute", false, false},
                                           LinkCase{"relative", true, false},
                                           LinkCase{"chain_of_links", true, true}),
                         RowName());

TEST_F(ProfileTest, DanglingLinkGetsItsFileCreated) {
    const fs::path target = root() / "elsewhere" / "new.ini";
    fs::create_directories(target.parent_path());
    fs::create_directories(windowsDir());
    // The target's folder exists but the file does not. The write has to create the file at the
    // far end of the link, with the 0600 of any first write.
    fs::create_symlink(target, iniPath());
    ASSERT_EQ(writeMaxMem(), TRUE);
    EXPECT_TRUE(fs::is_symlink(iniPath()));
    EXPECT_EQ(fileText(target), "[PelmarGraph]\nMaxMem=2048\n");
    EXPECT_EQ(permissionsOf(target), 0600u);
}

TEST_F(ProfileTest, LinkLoopFails) {
    fs::create_directories(windowsDir());
    // The link names itself, so following it never reaches a file and the system reports a loop.
    fs::create_symlink("WIN.INI", iniPath());
    EXPECT_EQ(writeMaxMem(), FALSE);
    EXPECT_TRUE(fs::is_symlink(iniPath()));
    expectOnlyProfileFiles();
}

// ---------------------------------------------------------------------------
// Writes that cannot be made leave the old file and nothing else

class ProfileFailure : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        // Comes after the base class's SetUp and before the first write, so that this write meets
        // an existing file.
        writeIni(kOld);
        // A first write leaves the lock file, so a failing write reaches
        // the replacement itself.
        ASSERT_EQ(WriteProfileString("PelmarGraph", "SampleRate", "1000"), TRUE);
        before_ = entriesOf(windowsDir());
        ASSERT_EQ(before_, (std::set<std::string>{"WIN.INI", ".WIN.INI.lock"}));
    }

    void expectUntouched() const {
        // The write in SetUp stored SampleRate=1000, the value already there, so the text is still
        // exactly kOld.
        EXPECT_EQ(iniText(), kOld);
        EXPECT_EQ(entriesOf(windowsDir()), before_);
    }

private:
    std::set<std::string> before_;
};

using Step = FailingStep::Step;

struct FaultCase {
    const char* name;
    Step step;
    std::errc error;
};

class ProfileFaults : public ProfileFailure, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ProfileFaults, FailedStepLeavesOldFile) {
    {
        // The inner block limits how long the fault is installed; the write after it runs without
        // the fault.
        const Installed<FailingStep> failing(GetParam().step, GetParam().error);
        EXPECT_EQ(writeMaxMem(), FALSE);
        expectUntouched();
        // Reading still works while the fault is installed, and gives the old value.
        EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 0), 1024);
    }
    // The same write now succeeds, which shows that the failed attempt left nothing behind that
    // blocks the next one, such as a held lock.
    EXPECT_EQ(writeMaxMem(), TRUE);
    EXPECT_EQ(iniText(), kNew);
}

TEST_P(ProfileFaults, FailedStepCreatesNoNewFile) {
    // The lock file from SetUp stays, so it is the one entry expected after the failure: no
    // partial WIN.INI and no temporary file.
    fs::remove(iniPath());
    const Installed<FailingStep> failing(GetParam().step, GetParam().error);
    EXPECT_EQ(writeMaxMem(), FALSE);
    EXPECT_EQ(entriesOf(windowsDir()), std::set<std::string>{".WIN.INI.lock"});
}

// The rows follow the order of a replacement: create a temporary file, write, flush, close,
// rename. The rename comes last, so an error in an earlier step leaves WIN.INI as it was. A close
// can be the first call to report that earlier bytes were not stored, so its result counts too.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProfileFaults,
    ::testing::Values(
        FaultCase{"temp_file_not_created", Step::createTemporary, std::errc::no_space_on_device},
        FaultCase{"disk_full_while_writing", Step::write, std::errc::no_space_on_device},
        FaultCase{"io_error_while_writing", Step::write, std::errc::io_error},
        FaultCase{"flush_fails", Step::sync, std::errc::io_error},
        FaultCase{"close_reports_error", Step::close, std::errc::io_error},
        FaultCase{"rename_fails", Step::rename, std::errc::read_only_file_system}),
    RowName());

// A WIN.INI that is there but cannot be read is never taken for a missing
// one: replacing it would keep only the key written.
struct ReadFaultCase {
    const char* name;
    Step step;
};

class ProfileReadFaults : public ProfileFailure,
                          public ::testing::WithParamInterface<ReadFaultCase> {};

TEST_P(ProfileReadFaults, OldFileThatCannotBeReadIsNotReplaced) {
    const Installed<FailingStep> failing(GetParam().step, std::errc::io_error);
    EXPECT_EQ(writeMaxMem(), FALSE);
    expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Steps, ProfileReadFaults,
                         ::testing::Values(ReadFaultCase{"open_fails", Step::open},
                                           ReadFaultCase{"read_fails", Step::read}),
                         RowName());

TEST_F(ProfileFailure, ReadOnlyFileRefused) {
    // A rename needs write permission on the folder and not on the file, so a read-only file would
    // be replaced unless its own mode is respected.
    fs::permissions(iniPath(), static_cast<fs::perms>(0444));
    EXPECT_EQ(writeMaxMem(), FALSE);
    expectUntouched();
    EXPECT_EQ(permissionsOf(iniPath()), 0444u);
}

TEST_F(ProfileFailure, FileSizeLimitLeavesOldFile) {
    // The kernel itself refuses the bytes, as on a full disk; done in a child
    // so that the limit does not outlive the test.
    const int code = exitCodeOf([] {
        // By default this signal ends a process that writes past the limit. Ignored, it lets the
        // write return an error that the code can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The new text has 58 bytes, so it cannot fit under a limit of 8.
        const rlimit limit{8, 8};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 2;
        }
        return writeMaxMem() == FALSE ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "1: the write reported success";
    expectUntouched();
}

struct NotAFileCase {
    const char* name;
    // Creates something other than a regular file at the path it is given, here the place of
    // WIN.INI.
    std::function<void(const fs::path&)> make;
    fs::file_type type;
};

class ProfileNotAFile : public ProfileTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(ProfileNotAFile, WriteFailsAndLeavesItAlone) {
    fs::create_directories(windowsDir());
    GetParam().make(iniPath());
    EXPECT_EQ(writeMaxMem(), FALSE);
    // symlink_status looks at the entry itself, so the check shows that the directory or fifo is
    // still there and was not replaced.
    EXPECT_EQ(fs::symlink_status(iniPath()).type(), GetParam().type);
    // The default 7 comes back. A plain blocking open of a fifo without a writer would wait
    // forever, so this call also shows that reading does not hang.
    EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 7), 7);
    expectOnlyProfileFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProfileNotAFile,
    ::testing::Values(
        NotAFileCase{"directory", [](const fs::path& p) { fs::create_directory(p); },
                     fs::file_type::directory},
        NotAFileCase{"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                     fs::file_type::fifo}),
    RowName());

TEST_F(ProfileTest, WindowsDirectoryThatCannotBeMadeFails) {
    // XDG_CONFIG_HOME names a file, so the folder under it cannot exist.
    writeText(root() / "config", "not a folder\n");
    EXPECT_EQ(writeMaxMem(), FALSE);
    // The file that stands in the way must keep its text and not be cleared to make room for a
    // folder.
    EXPECT_EQ(fileText(root() / "config"), "not a folder\n");
}

} // namespace
} // namespace pelmar::testing
