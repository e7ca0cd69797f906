// A drive's free space asked with a deadline: a drive that hangs reads as
// failed and is not asked again until it answered, and no other drive waits.
#include "dos.h"
#include "drive_letters.h"
#include "drive_space.h"
#include "linux_readings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the mount
// helper inherits the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmar::linuxsys::DriveSpace;
using pelmar::linuxsys::SpaceAnswer;

// A question that hangs for "/hung" until the gate opens, and answers at
// once for any other directory; it counts how often each was asked.
class Gate {
public:
    // Runs on DriveSpace's workers. The question is counted before it waits, so a hung one already
    // shows in asked(). Waiting releases the mutex, which lets open(), asked() and questions about
    // other directories go on meanwhile.
    std::optional<SpaceAnswer> ask(const std::string& directory) {
        std::unique_lock lock(mutex_);
        ++asked_[directory];
        if (directory == "/hung") {
            opened_.wait(lock, [this] { return open_; });
        }
        return SpaceAnswer{1000, directory == "/hung" ? 100u : 500u};
    }
    // The gate stays open, so later questions pass straight through. All waiters are woken, since
    // several questions can hang at once.
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    int asked(const std::string& directory) {
        const std::lock_guard lock(mutex_);
        return asked_[directory];
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::map<std::string, int> asked_;
};

TEST(DriveSpaceTest, HungDriveFailsAndIsNotAskedAgainUntilItAnswers) {
    auto gate = std::make_shared<Gate>();
    // The lambda holds its own reference to the gate, because a worker stuck in the question can
    // outlive both the DriveSpace and the test body.
    DriveSpace space(50ms, [gate](const std::string& d) { return gate->ask(d); });

    EXPECT_FALSE(space.space("/hung")) << "no answer within the deadline";
    EXPECT_FALSE(space.space("/hung"));
    EXPECT_FALSE(space.space("/hung"));
    EXPECT_EQ(gate->asked("/hung"), 1) << "asked again while the first question was out";

    const auto other = space.space("/home");
    ASSERT_TRUE(other) << "another drive waited for the hung one";
    EXPECT_EQ(other->availableBytes, 500u);

    gate->open();
    // The late answer comes in on the worker; then the drive is asked again.
    for (int i = 0; i < 200 && gate->asked("/hung") < 2; ++i) {
        const auto answer = space.space("/hung");
        // The late answer itself must not be handed out: an answer here has to come from the
        // second question, as the count of 2 below confirms.
        if (answer) {
            EXPECT_EQ(answer->availableBytes, 100u);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(gate->asked("/hung"), 2);
}

TEST(DriveSpaceTest, FailedQuestionGivesNoAnswerAndIsAskedAgain) {
    std::atomic<int> asked = 0;
    DriveSpace space(1s, [&](const std::string&) -> std::optional<SpaceAnswer> {
        ++asked;
        // An empty result is a failure that has returned, unlike a hang, so nothing is outstanding
        // and the next call asks again.
        return std::nullopt;
    });
    EXPECT_FALSE(space.space("/gone"));
    EXPECT_FALSE(space.space("/gone"));
    EXPECT_EQ(asked.load(), 2);
}

TEST(DriveSpaceTest, DestroyedWhileADriveHangs) {
    auto gate = std::make_shared<Gate>();
    {
        // Leaving the scope destroys the DriveSpace while its worker still waits at the closed
        // gate; the destructor must not wait for that worker, or the test would hang.
        DriveSpace space(10ms, [gate](const std::string& d) { return gate->ask(d); });
        EXPECT_FALSE(space.space("/hung"));
    }
    // The worker still in the question ends once it returns.
    gate->open();
    // Once the worker drops its copy of the question, only the test's own reference remains. The
    // loop allows about a second for that.
    for (int i = 0; i < 200 && gate.use_count() > 1; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(gate.use_count(), 1) << "the worker of the destroyed readings never ended";
}

// --- Rounds: the questions of one tick -------------------------------------

// A question that answers only once `count` questions are out at the same
// time, and the next `count` again only together: asked one after another,
// none of them would ever answer.
class Together {
public:
    explicit Together(int count) : count_(count) {}
    std::optional<SpaceAnswer> ask(const std::string& /*directory*/) {
        std::unique_lock lock(mutex_);
        // Questions are numbered from 0 and grouped by count_. With a count of 4, numbers 0 to 3
        // form wave 0 and go on once out_ reaches 4; numbers 4 to 7 form wave 1 and wait for 8.
        const int wave = out_++ / count_;
        allOut_.notify_all();
        // The arrival that completes a wave finds the condition already met. The limit of 10
        // seconds makes an incomplete wave fail rather than block its worker for good.
        if (!allOut_.wait_for(lock, 10s, [&] { return out_ >= (wave + 1) * count_; })) {
            return std::nullopt;
        }
        return SpaceAnswer{1000, 250};
    }

private:
    std::mutex mutex_;
    std::condition_variable allOut_;
    int count_;
    int out_ = 0;
};

const std::vector<std::string> fourDrives{"/d", "/e", "/f", "/g"};

TEST(DriveSpaceRoundTest, QuestionsOfARoundAreOutAllAtOnce) {
    auto together = std::make_shared<Together>(4);
    // The deadline of 5 seconds is shorter than the 10 seconds in Together, so drives asked singly
    // read as failed here before the question gives up.
    DriveSpace space(5s, [together](const std::string& d) { return together->ask(d); });
    space.startRound(fourDrives);
    for (const auto& drive : fourDrives) {
        const auto answer = space.space(drive);
        ASSERT_TRUE(answer) << drive << " was not asked together with the others";
        EXPECT_EQ(answer->availableBytes, 250u);
    }
    space.endRound();
}

TEST(DriveSpaceRoundTest, HungDrivesOfARoundWaitOneDeadlineTogether) {
    auto gate = std::make_shared<Gate>();
    constexpr auto deadline = 1s;
    // The directory is ignored and "/hung" asked instead, so all four drives block on the same
    // gate.
    DriveSpace space(deadline, [gate](const std::string&) { return gate->ask("/hung"); });
    const auto started = std::chrono::steady_clock::now();
    space.startRound(fourDrives);
    for (const auto& drive : fourDrives) {
        EXPECT_FALSE(space.space(drive)) << drive;
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    space.endRound();
    gate->open();
    // One after another they would take four deadlines.
    EXPECT_LT(waited, deadline * 2.5) << "the drives waited one deadline each";
    EXPECT_GE(waited, deadline);
}

TEST(DriveSpaceRoundTest, AnswerPutAheadAndNotTakenIsNotHandedOutLater) {
    std::atomic<std::uint64_t> free = 100;
    std::atomic<int> asked = 0;
    DriveSpace space(1s, [&](const std::string&) -> std::optional<SpaceAnswer> {
        ++asked;
        return SpaceAnswer{1000, free.load()};
    });
    space.startRound({"/d"});
    // The round may end only after the question has been asked; otherwise there might be no early
    // answer to discard.
    for (int i = 0; i < 200 && asked.load() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    space.endRound(); // the tick did not ask about /d after all
    free = 700;
    // Until the question put ahead has returned, /d reads as failed; then
    // it is asked afresh.
    std::optional<SpaceAnswer> answer;
    for (int i = 0; i < 200 && !answer; ++i) {
        answer = space.space("/d");
        std::this_thread::sleep_for(answer ? 0ms : 5ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->availableBytes, 700u) << "an answer from an earlier tick";
}

TEST(DriveSpaceRoundTest, DriveStillHungFromAnEarlierRoundFailsAtOnceAndIsNotAskedAgain) {
    auto gate = std::make_shared<Gate>();
    constexpr auto deadline = 1s;
    DriveSpace space(deadline, [gate](const std::string& d) { return gate->ask(d); });
    space.startRound({"/hung", "/home"});
    EXPECT_FALSE(space.space("/hung"));
    EXPECT_TRUE(space.space("/home"));
    space.endRound();

    space.startRound({"/hung", "/home"});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(space.space("/hung"));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(space.space("/home")) << "the hung drive made another wait";
    space.endRound();
    // Half the deadline separates failing at once from waiting anew. /home is asked in both
    // rounds, hence its count of 2.
    EXPECT_LT(waited, 500ms) << "waited for a question out since the last round";
    EXPECT_EQ(gate->asked("/hung"), 1) << "asked again while the first question was out";
    EXPECT_EQ(gate->asked("/home"), 2);
    gate->open();
}

// DOS asks about one drive at a time, as the chart's axes do; the Linux
// readings still ask all the drives of a turn together.
TEST(DriveSpaceRoundTest, DrivesOfADosTurnAreAskedTogether) {
    pelmar::testing::WindowsFolder windows("pelmar-round");
    std::filesystem::create_directories(windows.windowsDir());
    std::string section = "[drives]\n";
    for (const char letter : {'D', 'E', 'F'}) {
        const auto folder = windows.root() / std::string(1, letter);
        std::filesystem::create_directory(folder);
        section += std::string(1, letter) + "=" + folder.string() + "\n";
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // readings are made.
    std::ofstream(windows.windowsDir() / "SYSTEM.INI") << section;
    auto together = std::make_shared<Together>(3);
    pelmar::linuxsys::LinuxOptions options;
    options.driveDeadline = 5s;
    options.driveSpace = [together](const std::string& d) { return together->ask(d); };
    pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings(options));

    // If the second turn asks again, it needs a full new wave of three, so asking one drive alone
    // would fail there too.
    for (int turn = 0; turn < 2; ++turn) {
        pelmar::dos::nextTurn();
        // DOS numbers drives from A as 1, so 4, 5 and 6 are the D, E and F of the section above.
        for (const BYTE drive : {4, 5, 6}) {
            DISKFREESPACE dfs{};
            EXPECT_TRUE(DosGetDiskFreeSpace(drive, &dfs))
                << "turn " << turn << ", drive " << +drive;
        }
    }
    pelmar::dos::nextTurn();
    pelmar::installReadings(nullptr);
}

// A real mount whose statfs sleeps: the FUSE file system of the tests.
class HungMount : public ::testing::Test {
protected:
    // A skip before the spawn leaves helper_ at 0, so TearDown, which still runs, has nothing to
    // stop.
    void SetUp() override {
#ifndef PELMAR_SLOW_STATFS_FS
        GTEST_SKIP() << "built without libfuse3 (libfuse3-dev), so there is no FUSE file system";
#else
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            GTEST_SKIP() << "no usable /dev/fuse on this machine: the hung drive is tested "
                            "through the question seam only";
        }
        fs::create_directories(mountPoint());
        const std::string program = PELMAR_SLOW_STATFS_FS;
        std::string mount = mountPoint().string();
        std::string delay = "3000";
        std::string name = program;
        char* argv[] = {name.data(), mount.data(), delay.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&helper_, program.c_str(), nullptr, nullptr, argv, environ), 0);
        if (!waitForMount()) {
            GTEST_SKIP() << "the FUSE file system could not be mounted here (no fusermount3, or "
                            "mounting not allowed)";
        }
#endif
    }
    void TearDown() override {
        if (helper_ > 0) {
            // A lazy unmount detaches the mount even while a statfs is still waiting in it. It
            // comes before the helper is stopped and reaped, and before folder_, which holds the
            // mount point, is destroyed.
            const std::string unmount = "fusermount3 -u -z '" + mountPoint().string() + "'";
            [[maybe_unused]] const int ignored = std::system(unmount.c_str());
            ::kill(helper_, SIGTERM);
            ::waitpid(helper_, nullptr, 0);
        }
    }
    fs::path mountPoint() const {
        return folder_.path() / "hung";
    }

    bool waitForMount() {
        for (int i = 0; i < 100; ++i) {
            // The table is reopened on each pass to see new mounts. Spaces on both sides match the
            // whole mount point field, so a longer path with the same beginning is not taken for
            // it.
            std::ifstream mounts("/proc/self/mounts");
            std::string line;
            while (std::getline(mounts, line)) {
                if (line.find(" " + mountPoint().string() + " ") != std::string::npos) {
                    return true;
                }
            }
            int status = 0;
            if (::waitpid(helper_, &status, WNOHANG) == helper_) {
                // waitpid has reaped the helper, so its process id may be reused; clearing it
                // keeps TearDown from signalling another process. After a timeout helper_ stays
                // set and TearDown stops it.
                helper_ = 0;
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    pelmar::testing::TempFolder folder_{"pelmar-fuse"};
    pid_t helper_ = 0;
};

TEST_F(HungMount, DriveOnAMountThatDoesNotAnswerReadsAsFailedAndOthersStillAnswer) {
    auto readings = pelmar::linuxsys::makeLinuxReadings();
    const std::string hung = mountPoint().string();

    EXPECT_FALSE(readings->diskSpace(hung)) << "the mount did not answer within the deadline";
    EXPECT_TRUE(readings->diskSpace("/")) << "the root did not wait for it";
    EXPECT_FALSE(readings->diskSpace(hung)) << "not asked again while its first question was out";

    // Once the slow statfs has returned, the mount is asked again and answers.
    std::optional<pelmar::DiskSpace> answer;
    for (int i = 0; i < 100 && !answer; ++i) {
        std::this_thread::sleep_for(100ms);
        answer = readings->diskSpace(hung);
    }
    ASSERT_TRUE(answer) << "the mount never answered after its statfs returned";
    // The test file system's own size, 1000 blocks of 4096 bytes or 4,096,000 in all, shows that
    // the answer came from the mount and not from the disk beneath it.
    EXPECT_EQ(answer->totalBytes, 1000u * 4096u);
}

} // namespace
