// Places another user controls, and FIFOs where files are expected: WIN.INI
// is not written through a folder, link or file of another user, SYSTEM.INI
// not read from one, and a FIFO in a file's place is never opened, so a
// writer blocked on it stays blocked. Tests run as root: "another user" is
// nobody (65534), and root's own folders are trusted.

#include "profile.h"
#include "profile_fixture.h"
#include "windows.h"

#include <fcntl.h>
#include <sys/syscall.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace pelmar::testing {
namespace {

// The WIN.INI text each test starts from. MaxMem is 1024 here and the tests store 2048, so a write
// that got through changes the file and shows in a comparison.
const std::string kOld = "[PelmarGraph]\nMaxMem=1024\n";
const std::string kVictim = "the victim's own file\n";
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The five fields of Setup's OK, each stored as the dialog stores it.
std::vector<BOOL> storeSetupFields() {
    // The results are collected and not checked here, so that the caller can compare the five with
    // one expected vector. A refusal of the first field must not let a later one through.
    std::vector<BOOL> results;
    for (const char* key : {"MaxMem", "LargestBlock", "SampleRate", "HardDrives", "MaxTasks"}) {
        results.push_back(WriteProfileString("PelmarGraph", key, "2048"));
    }
    return results;
}

// Empty text gives no lines, so an empty result means that nothing was printed. A last line
// without a newline still counts, and so does a blank one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The using declarations make the fixture's names public here. The arrange functions in the tables
// are plain lambdas, not members, and reach these paths through a TrustTest reference.
class TrustTest : public ProfileTest {
public:
    using ProfileTest::iniPath;
    using ProfileTest::root;
    using ProfileTest::windowsDir;
    fs::path configHome() const { return root() / "config"; }
    fs::path victim() const { return root() / "victim.txt"; }

    // lchown changes a link itself and not what it points to, which the link cases depend on: the
    // link becomes nobody's while its target stays root's. A failed ASSERT leaves just this
    // helper, so the calling arrange function still runs on.
    static void giveTo(const fs::path& path, uid_t uid, gid_t gid) {
        ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path << ": only root can give it away";
    }
    static void giveToNobody(const fs::path& path) { giveTo(path, kNobody, kNogroup); }
    // chmod sets the exact bits, sticky bit included, without the umask taking any away. It
    // follows links, unlike lchown above.
    static void setMode(const fs::path& path, unsigned mode) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
    // WIN.INI as a link to target, made by this user.
    void linkIniTo(const fs::path& target) {
        // create_symlink fails if the name exists, so the WIN.INI from SetUp has to go first. The
        // new link belongs to root until a row gives it away.
        fs::remove(iniPath());
        fs::create_symlink(target, iniPath());
    }

protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no arrange function
    // tries a chown that an ordinary user may not do.
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "files of another user can only be made by root";
        }
        // Both files are written by root, so a row needs to change just the place it is about.
        writeIni(kOld);
        writeText(victim(), kVictim);
    }
};

// ---------------------------------------------------------------------------
// Writing WIN.INI

struct WriteTrustCase {
    const char* name;
    // Runs after SetUp, when WIN.INI and the victim's file exist, and before the first write.
    std::function<void(TrustTest&)> arrange;
    // The place the refusal names, relative to the test root; null when the
    // write goes through.
    const char* refusedAt;
};

const WriteTrustCase kWriteTrustCases[] = {
    {"own_folders_and_file", [](TrustTest&) {}, nullptr},
    {"windows_directory_of_another_user",
     [](TrustTest& t) { TrustTest::giveToNobody(t.windowsDir()); }, "config/pelmar"},
    {"config_home_of_another_user", [](TrustTest& t) { TrustTest::giveToNobody(t.configHome()); },
     "config"},
    {"missing_windows_directory_under_a_folder_of_another_user",
     [](TrustTest& t) {
         // With the Windows directory gone, the nearest folder that exists is config. The refusal
         // is expected to name that one and not the missing config/pelmar.
         fs::remove_all(t.windowsDir());
         TrustTest::giveToNobody(t.configHome());
     },
     "config"},
    {"folder_others_may_write_to", [](TrustTest& t) { TrustTest::setMode(t.configHome(), 0777); },
     "config"},
    {"folder_another_group_may_write_to",
     [](TrustTest& t) {
         // Root stays the owner and 0770 shuts out others, so the group's write bit is the one
         // thing left that can cause the refusal.
         TrustTest::giveTo(t.configHome(), 0, kNogroup);
         TrustTest::setMode(t.configHome(), 0770);
     },
     "config"},
    // Root's group has no member but root: a private group, as the group of
    // a user whose umask lets the group write.
    {"folder_the_users_private_group_may_write_to",
     [](TrustTest& t) {
         // Owner and mode are as in the row before and just the group differs, so the two rows
         // together pin the decision on whose group it is, not on the write bit alone.
         TrustTest::giveTo(t.configHome(), 0, 0);
         TrustTest::setMode(t.configHome(), 0770);
     },
     nullptr},
    {"sticky_folder_open_to_all", [](TrustTest& t) { TrustTest::setMode(t.configHome(), 01777); },
     nullptr},
    {"sticky_folder_of_another_user",
     [](TrustTest& t) {
         // The sticky bit keeps users from renaming or removing each other's files, but the
         // folder's owner may still do both. That is why mode 01777 passes in root's folder and is
         // refused in nobody's.
         TrustTest::giveToNobody(t.configHome());
         TrustTest::setMode(t.configHome(), 01777);
     },
     "config"},
    {"win_ini_of_another_user", [](TrustTest& t) { TrustTest::giveToNobody(t.iniPath()); },
     "config/pelmar/WIN.INI"},
    {"link_of_another_user_to_a_victims_file",
     [](TrustTest& t) {
         // The link has to be made before it is given away, since linkIniTo puts a new link of
         // root's in place. The victim's file stays root's, so following the link would overwrite
         // it.
         t.linkIniTo(t.victim());
         TrustTest::giveToNobody(t.iniPath());
     },
     "config/pelmar/WIN.INI"},
    {"own_link_into_a_folder_of_another_user",
     [](TrustTest& t) {
         // The file in the folder stays root's and the folder alone changes hands, so the refusal
         // names the folder.
         writeText(t.root() / "theirs" / "win.ini", kOld);
         TrustTest::giveToNobody(t.root() / "theirs");
         t.linkIniTo(t.root() / "theirs" / "win.ini");
     },
     "theirs"},
    {"own_link_to_a_file_of_another_user",
     [](TrustTest& t) {
         // The reverse of the row before: the folder stays root's and the target file is nobody's,
         // so the refusal names the file.
         writeText(t.root() / "elsewhere" / "win.ini", kOld);
         TrustTest::giveToNobody(t.root() / "elsewhere" / "win.ini");
         t.linkIniTo(t.root() / "elsewhere" / "win.ini");
     },
     "elsewhere/win.ini"},
    {"chain_through_a_link_of_another_user",
     [](TrustTest& t) {
         writeText(t.root() / "elsewhere" / "real.ini", kOld);
         // A relative target is resolved from the link's own folder, so middle.ini leads to
         // elsewhere/real.ini. Both WIN.INI and real.ini are root's; a check of just the first
         // link and the final file would miss the link between them.
         fs::create_symlink("real.ini", t.root() / "elsewhere" / "middle.ini");
         TrustTest::giveToNobody(t.root() / "elsewhere" / "middle.ini");
         t.linkIniTo(t.root() / "elsewhere" / "middle.ini");
     },
     "elsewhere/middle.ini"},
    {"config_home_a_link_of_another_user",
     [](TrustTest& t) {
         // The rename takes the pelmar folder along, and the link keeps the old paths working. The
         // real folders stay root's, so the refusal can come from the link's owner alone.
         fs::rename(t.configHome(), t.root() / "real-config");
         fs::create_symlink(t.root() / "real-config", t.configHome());
         TrustTest::giveToNobody(t.configHome());
     },
     "config"},
    {"config_home_an_own_link_to_own_folders",
     [](TrustTest& t) {
         // The same layout with the link left to root: links as such are accepted, and the write
         // lands in real-config.
         fs::rename(t.configHome(), t.root() / "real-config");
         fs::create_symlink(t.root() / "real-config", t.configHome());
     },
     nullptr},
};

class WriteTrust : public TrustTest, public ::testing::WithParamInterface<WriteTrustCase> {};

TEST_P(WriteTrust, WrittenOnlyThroughPlacesNoOtherUserControls) {
    const auto& row = GetParam();
    row.arrange(*this);
    // Taken after arrange, which may have replaced WIN.INI with a link or removed its folder. The
    // later comparison is with the arranged state, not with what SetUp wrote.
    const auto iniBefore = fileText(iniPath());

    ::testing::internal::CaptureStderr();
    const auto results = storeSetupFields();
    const auto said = linesOf(::testing::internal::GetCapturedStderr());

    const BOOL expected = row.refusedAt == nullptr ? TRUE : FALSE;
    // One entry for each field that storeSetupFields writes; a sixth key there needs a 6 here.
    EXPECT_EQ(results, std::vector<BOOL>(5, expected));
    EXPECT_EQ(fileText(victim()), kVictim) << "written through to the victim's file";
    if (row.refusedAt == nullptr) {
        // The message after the check is built just when the check fails, so front() is called
        // when there is a line to show.
        EXPECT_TRUE(said.empty()) << said.front();
        // MaxTasks is the last field stored. Reading it back shows that the value arrived and not
        // merely that TRUE was returned; the default 0 cannot be mistaken for it.
        EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxTasks", 0), 2048u);
        return;
    }
    EXPECT_EQ(fileText(iniPath()), iniBefore);
    // The space at the end closes the path. Without it, a message naming config/pelmar would also
    // match a row that expects config.
    const std::string start =
        "pelmar: WIN.INI not written: " + (root() / row.refusedAt).string() + " ";
    // An ASSERT, because front() on an empty vector in the next check would be undefined.
    ASSERT_EQ(said.size(), 1u) << "one line for the five refused fields";
    EXPECT_TRUE(said.front().starts_with(start)) << said.front();
}

INSTANTIATE_TEST_SUITE_P(Places, WriteTrust, ::testing::ValuesIn(kWriteTrustCases), RowName());

// Root could create the folder whatever its owner or mode, so the system would not stop the write.
// An empty config afterwards shows that the refusal came before anything was made.
TEST_F(TrustTest, NothingMadeInAFolderOfAnotherUser) {
    fs::remove_all(windowsDir());
    giveToNobody(configHome());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), FALSE);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(entriesOf(configHome()), std::set<std::string>{}) << "no folder, no lock file";
}

// ---------------------------------------------------------------------------
// Reading SYSTEM.INI

const std::string kDrives = "[drives]\nC=/\nD=/srv\n";

struct ReadTrustCase {
    const char* name;
    // The path is passed in because the test writes SYSTEM.INI itself; SetUp does not.
    std::function<void(TrustTest&, const fs::path& systemIni)> arrange;
    const char* refusedAt; // as above; null when the section is read
};

const ReadTrustCase kReadTrustCases[] = {
    {"own_file", [](TrustTest&, const fs::path&) {}, nullptr},
    {"own_file_its_private_group_may_write_to",
     [](TrustTest&, const fs::path& file) {
         // Group 0 with mode 0660 passes, while the same mode with nobody's group is refused
         // further down. The group is what differs between the two rows.
         TrustTest::giveTo(file, 0, 0);
         TrustTest::setMode(file, 0660);
     },
     nullptr},
    {"file_of_another_user",
     [](TrustTest&, const fs::path& file) { TrustTest::giveToNobody(file); },
     "config/pelmar/SYSTEM.INI"},
    {"file_others_may_write_to",
     [](TrustTest&, const fs::path& file) { TrustTest::setMode(file, 0666); },
     "config/pelmar/SYSTEM.INI"},
    {"file_another_group_may_write_to",
     [](TrustTest&, const fs::path& file) {
         TrustTest::giveTo(file, 0, kNogroup);
         TrustTest::setMode(file, 0660);
     },
     "config/pelmar/SYSTEM.INI"},
    {"windows_directory_of_another_user",
     [](TrustTest& t, const fs::path&) { TrustTest::giveToNobody(t.windowsDir()); },
     "config/pelmar"},
    {"folder_others_may_write_to",
     [](TrustTest& t, const fs::path&) { TrustTest::setMode(t.configHome(), 0777); }, "config"},
    {"link_of_another_user",
     [](TrustTest& t, const fs::path& file) {
         // The text moves to drives.ini, which stays root's, so the link's owner is the single
         // thing wrong here.
         fs::rename(file, t.root() / "drives.ini");
         fs::create_symlink(t.root() / "drives.ini", file);
         TrustTest::giveToNobody(file);
     },
     "config/pelmar/SYSTEM.INI"},
};

class ReadTrust : public TrustTest, public ::testing::WithParamInterface<ReadTrustCase> {};

TEST_P(ReadTrust, SystemIniReadOnlyFromPlacesNoOtherUserControls) {
    const auto& row = GetParam();
    const fs::path systemIni = windowsDir() / "SYSTEM.INI";
    // Has to come before arrange, since rows change the owner or mode of this file or move it
    // away.
    writeText(systemIni, kDrives);
    row.arrange(*this, systemIni);

    ::testing::internal::CaptureStderr();
    const auto entries = readIniSection(systemIni, "drives");
    const auto said = linesOf(::testing::internal::GetCapturedStderr());

    if (row.refusedAt == nullptr) {
        // An ASSERT, because entries is dereferenced next and an empty optional has no size to ask
        // for.
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(entries->size(), 2u);
        EXPECT_TRUE(said.empty()) << said.front();
        return;
    }
    // A section that is present but empty is not equal to nullopt, so it would fail here too.
    EXPECT_EQ(entries, std::nullopt) << "a [drives] section from another user's place";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said.front().starts_with(
        "pelmar: SYSTEM.INI not read: " + (root() / row.refusedAt).string() + " "))
        << said.front();
}

INSTANTIATE_TEST_SUITE_P(Places, ReadTrust, ::testing::ValuesIn(kReadTrustCases), RowName());

// The folder is as in the row windows_directory_of_another_user, but SYSTEM.INI was not written.
// With the file there, one line is expected; without it, none.
TEST_F(TrustTest, NoSystemIniInAFolderOfAnotherUserSaysNothing) {
    giveToNobody(windowsDir());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(readIniSection(windowsDir() / "SYSTEM.INI", "drives"), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
        << "a refusal of a file that is not there";
}

// ---------------------------------------------------------------------------
// FIFOs in the place of the profile's files

// A child process blocked in opening a FIFO for writing, as a neighbour that
// waits for a reader would be. Only a reader's open lets it go on.
class BlockedFifoWriter {
public:
    explicit BlockedFifoWriter(const fs::path& fifo) : fifo_(fifo) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Opening a FIFO for writing sleeps until a reader opens it. The child then leaves by
            // _exit, so that the test program's exit handlers and buffered output are not run a
            // second time.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ::_exit(fd >= 0 ? 0 : 1);
        }
    }
    // A copy would release and wait for the same child twice.
    BlockedFifoWriter(const BlockedFifoWriter&) = delete;
    BlockedFifoWriter& operator=(const BlockedFifoWriter&) = delete;
    ~BlockedFifoWriter() {
        // The fork failed, so there is no child to release or reap.
        if (pid_ <= 0) {
            return;
        }
        // A reader of our own lets the writer finish, then it is reaped.
        const UniqueFd reader(::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        // The status is not looked at. If stillBlocked has already reaped the child, this waitpid
        // fails at once and nothing is left to do.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // Waits, for up to five seconds, until the child sleeps inside its open.
    bool waitUntilBlocked() const {
        // A steady clock, so that a change of the system time neither shortens nor stretches the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (insideOpen()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Whether the child still waits, after a moment for a release to show.
    bool stillBlocked() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has exited. Both
        // halves are needed: the child is alive, and it is still in the same call.
        return ::waitpid(pid_, &status, WNOHANG) == 0 && insideOpen();
    }

private:
    // On Linux, /proc/<pid>/syscall starts with the number of the call a process sleeps in. For a
    // running process it says "running", which strtol turns into 0, and that is not openat's
    // number. The C library's open enters the kernel as openat.
    bool insideOpen() const {
        const auto syscall = fileText("/proc/" + std::to_string(pid_) + "/syscall");
        if (!syscall) {
            return false;
        }
        const long number = std::strtol(syscall->c_str(), nullptr, 10);
        return number == SYS_openat;
    }

    fs::path fifo_;
    pid_t pid_ = -1;
};

struct FifoCase {
    const char* name;
    const char* file; // in the Windows directory
    // Holds its own expectation, as a refused write gives FALSE and a read gives the default or
    // nothing.
    std::function<void(const fs::path& windowsDir)> act;
};

// The read of WIN.INI passes 7 as its default, which differs from the 1024 in kOld, so a 7 shows
// that no value was found.
const FifoCase kFifoCases[] = {
    {"lock_file_at_a_write", ".WIN.INI.lock",
     [](const fs::path&) {
         EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), FALSE);
     }},
    {"win_ini_at_a_read", "WIN.INI",
     [](const fs::path&) { EXPECT_EQ(GetProfileInt("PelmarGraph", "MaxMem", 7), 7u); }},
    {"win_ini_at_a_write", "WIN.INI",
     [](const fs::path&) {
         EXPECT_EQ(WriteProfileString("PelmarGraph", "MaxMem", "2048"), FALSE);
     }},
    {"system_ini_at_a_read", "SYSTEM.INI",
     [](const fs::path& dir) {
         EXPECT_EQ(readIniSection(dir / "SYSTEM.INI", "drives"), std::nullopt);
     }},
};

// Built on ProfileTest and not on TrustTest: no file changes owner here, so these cases are not
// skipped for an ordinary user.
class FifoPlaces : public ProfileTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(FifoPlaces, FifoNeverOpenedAndItsWriterStaysBlocked) {
    const auto& row = GetParam();
    writeIni(kOld);
    const fs::path fifo = windowsDir() / row.file;
    // mkfifo fails on a name that exists. The removal does nothing, without an error, in rows
    // whose file was not there.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Its destructor also runs when the ASSERT below leaves the test early, so the child is not
    // left waiting.
    const BlockedFifoWriter writer(fifo);
    // The child must be asleep before act runs. If it reached its open later, a reader that had
    // come and gone would be missed and the child would still look blocked.
    ASSERT_TRUE(writer.waitUntilBlocked()) << "the writer never reached its open";

    row.act(windowsDir());

    EXPECT_TRUE(writer.stillBlocked()) << "the FIFO was opened, and its writer let go";
    // symlink_status neither opens nor follows the name. It shows that the FIFO was not replaced
    // by an ordinary file.
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(Files, FifoPlaces, ::testing::ValuesIn(kFifoCases), RowName());

} // namespace
} // namespace pelmar::testing
