// A drive's free space asked with a deadline: a drive that hangs reads as
// failed and is not asked again until it answered, and no other drive waits.
#include "dos.h"
#include "drive_space.h"
#include "linux_readings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    std::optional<SpaceAnswer> ask(const std::string& directory) {
        std::unique_lock lock(mutex_);
        ++asked_[directory];
        if (directory == "/hung") {
            opened_.wait(lock, [this] { return open_; });
        }
        return SpaceAnswer{1000, directory == "/hung" ? 100u : 500u};
    }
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
        return std::nullopt;
    });
    EXPECT_FALSE(space.space("/gone"));
    EXPECT_FALSE(space.space("/gone"));
    EXPECT_EQ(asked.load(), 2);
}

TEST(DriveSpaceTest, DestroyedWhileADriveHangs) {
    auto gate = std::make_shared<Gate>();
    {
        DriveSpace space(10ms, [gate](const std::string& d) { return gate->ask(d); });
        EXPECT_FALSE(space.space("/hung"));
    }
    // The worker still in the question ends once it returns.
    gate->open();
    for (int i = 0; i < 200 && gate.use_count() > 1; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(gate.use_count(), 1) << "the worker of the destroyed readings never ended";
}

// A real mount whose statfs sleeps: the FUSE file system of the tests.
class HungMount : public ::testing::Test {
protected:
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
            std::ifstream mounts("/proc/self/mounts");
            std::string line;
            while (std::getline(mounts, line)) {
                if (line.find(" " + mountPoint().string() + " ") != std::string::npos) {
                    return true;
                }
            }
            int status = 0;
            if (::waitpid(helper_, &status, WNOHANG) == helper_) {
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
    EXPECT_EQ(answer->totalBytes, 1000u * 4096u);
}

} // namespace
