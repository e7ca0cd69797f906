// The probe file's calls, made by a worker process and waited for up to the
// probe's deadline: a step that hangs reads as one step slow, every tick,
// the worker undoes what it did late, and it is one process, reused, that
// holds nothing of its parent's. A working folder on local disks all the way
// is probed on the calling thread instead.
#include "dos.h"
#include "folder_events.h"
#include "linux_readings.h"
#include "probe_files.h"
#include "sampling.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmar::linuxsys::ProbeFiles;
using pelmar::linuxsys::ProbeOptions;
using pelmar::linuxsys::ProbeStep;
using pelmar::testing::FolderEvents;
using pelmar::testing::PrintTo;
using pelmar::testing::readText;
using pelmar::testing::TempFolder;

// Sleeps before the first call of step, as a file system that takes that
// long to answer would. Runs in the worker: system calls only.
std::function<void(ProbeStep)> sleepBeforeFirst(ProbeStep step, std::chrono::milliseconds pause) {
    return [step, pause, calls = 0](ProbeStep now) mutable {
        if (now == step && calls++ == 0) {
            const auto ms = pause.count();
            const timespec wait{ms / 1000, (ms % 1000) * 1'000'000L};
            ::nanosleep(&wait, nullptr);
        }
    };
}

// The probe as the program runs it, until it reads value or patience runs
// out; what it read last.
AxisValue probeUntil(AxisValue value, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    AxisValue read = SampleAxis(AXIS_DISK_PROBE);
    while (read != value && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        read = SampleAxis(AXIS_DISK_PROBE);
    }
    return read;
}

// The processes of this one named pelmar-probe: the probe workers.
std::set<pid_t> probeWorkers() {
    std::set<pid_t> workers;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
            if (name == "pelmar-probe") {
                workers.insert(child);
            }
        }
    }
    return workers;
}

// Whether process pid has ended (a zombie of ours counts).
bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const auto state = line.find(") ");
    return state != std::string::npos && line.compare(state + 2, 1, "Z") == 0;
}

bool endsWithin(pid_t pid, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!hasEnded(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Writes the letter of each step (c, w, l for the close, r) to the end of
// the file at log, as the worker takes it. Runs in the worker: system calls
// only.
std::function<void(ProbeStep)> logSteps(const std::string& log) {
    return [log](ProbeStep step) {
        static constexpr char letters[] = {'c', 'w', 'l', 'r'};
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(fd, &letters[static_cast<int>(step)], 1);
            ::close(fd);
        }
    };
}

// The program's probe in a working folder of the test's own, on the real
// readings with a worker whose step the test may make sleep, and a mount
// table of the test's (in a /proc folder of its own) that tells where the
// working folder is.
class ProbeOnTheMachine : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work());
        savedDirectory_ = fs::current_path();
        fs::current_path(work());
        // As getcwd spells it, which is what the probe goes by.
        workPath_ = fs::current_path().string();
    }
    void TearDown() override {
        pelmar::installReadings(nullptr);
        fs::current_path(savedDirectory_);
    }
    // The worker with its step: a working folder on FUSE, so that every
    // probe goes to it.
    void installWith(std::function<void(ProbeStep)> beforeStep) {
        installWith("/dev/sda1 / ext4 rw 0 0\nsshfs " + workPath_ + " fuse.sshfs rw 0 0\n",
                    std::move(beforeStep));
    }
    void installWith(const std::string& mounts, std::function<void(ProbeStep)> beforeStep) {
        writeMounts(mounts);
        pelmar::linuxsys::LinuxOptions options;
        options.procRoot = proc_.path();
        options.probeStep = std::move(beforeStep);
        pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings(std::move(options)));
    }
    void writeMounts(const std::string& mounts) { proc_.write("self/mounts", mounts); }
    fs::path work() const { return folder_.path() / "work"; }

    TempFolder folder_;
    TempFolder proc_;
    fs::path savedDirectory_;
    std::string workPath_;
};

struct HungStepRow {
    const char* name;
    ProbeStep step;
};

class HungStep : public ProbeOnTheMachine, public testing::WithParamInterface<HungStepRow> {};

TEST_P(HungStep, ReadsAsOneStepSlowEveryTickAndLeavesNothing) {
    installWith(sleepBeforeFirst(GetParam().step, 1500ms));
    FolderEvents events(work(), IN_CREATE | IN_DELETE);

    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 0.5) << "the probe whose step hangs";
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 0.5) << "the next one, the worker still in that step";

    // Once the step has returned, the probe is fast again.
    EXPECT_EQ(probeUntil(1.0, 5s), 1.0);
    EXPECT_TRUE(fs::is_empty(work()));
    const auto& seen = events.seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "CREATE pelmar.tmp"),
              std::count(seen.begin(), seen.end(), "DELETE pelmar.tmp"))
        << testing::PrintToString(seen);
}

INSTANTIATE_TEST_SUITE_P(Steps, HungStep,
                         testing::Values(HungStepRow{"create", ProbeStep::create},
                                         HungStepRow{"write", ProbeStep::write},
                                         HungStepRow{"close", ProbeStep::close},
                                         HungStepRow{"remove", ProbeStep::remove}),
                         pelmar::testing::RowName());

TEST_F(ProbeOnTheMachine, CreateThatCompletesLateIsUndone) {
    installWith(sleepBeforeFirst(ProbeStep::create, 600ms));
    FolderEvents events(work(), IN_CREATE | IN_DELETE);

    EXPECT_EQ(_lcreat("pelmar.tmp", 0), HFILE_ERROR) << "not made within the deadline";

    EXPECT_TRUE(events.waitFor("CREATE pelmar.tmp", 3s)) << "the late create never came";
    EXPECT_TRUE(events.waitFor("DELETE pelmar.tmp", 3s)) << "the late file was left behind";
    EXPECT_TRUE(fs::is_empty(work()));
}

// The worker on its own, in a folder of the test's.
class ProbeWorker : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
    TempFolder folder_;
};

TEST_F(ProbeWorker, FileThatTookTheNameOfALostProbeIsKept) {
    ProbeFiles files(ProbeOptions{
        pelmar::linuxsys::defaultProbeDeadline, sleepBeforeFirst(ProbeStep::write, 800ms), {}});
    const int handle = files.create(path("pelmar.tmp"));
    ASSERT_GE(handle, 0);
    EXPECT_EQ(files.write(handle, std::span<const char>("abc", 3)), -1) << "given up";
    EXPECT_EQ(files.close(handle), -1) << "the probe of a file given up is over";
    EXPECT_FALSE(files.remove(path("pelmar.tmp"))) << "the worker lets go of the file itself";
    // Someone else's file takes the name before the worker lets go.
    folder_.write("theirs", "precious");
    fs::rename(path("theirs"), path("pelmar.tmp"));

    // A delete of another name is made once the worker is done with the
    // lost file.
    folder_.write("marker", "");
    bool removed = false;
    for (int i = 0; i < 40 && !removed; ++i) {
        removed = files.remove(path("marker"));
    }
    ASSERT_TRUE(removed) << "the worker never came back";
    EXPECT_EQ(readText(path("pelmar.tmp")), "precious");
}

TEST_F(ProbeWorker, OneWorkerServesEveryProbeAndNoneIsAddedWhileItHangs) {
    const auto before = probeWorkers();
    ProbeFiles files(ProbeOptions{
        pelmar::linuxsys::defaultProbeDeadline, sleepBeforeFirst(ProbeStep::create, 1500ms), {}});
    const pid_t worker = files.workerPid();
    ASSERT_GT(worker, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files.create(path("pelmar.tmp")), -1) << "the create hangs";
    }
    int probes = 0;
    for (int i = 0; i < 20; ++i) {
        const int handle = files.create(path("pelmar.tmp"));
        if (handle >= 0) {
            ++probes;
            EXPECT_EQ(files.write(handle, std::span<const char>("abc", 3)), 3);
            EXPECT_EQ(files.close(handle), 0);
            EXPECT_TRUE(files.remove(path("pelmar.tmp")));
        }
    }
    EXPECT_GE(probes, 10) << "the worker did not come back after its create returned";
    EXPECT_EQ(files.workerPid(), worker);
    auto now = probeWorkers();
    for (const pid_t old : before) {
        now.erase(old);
    }
    EXPECT_EQ(now, std::set<pid_t>{worker});
    EXPECT_TRUE(fs::is_empty(folder_.path()));
}

TEST_F(ProbeWorker, WorkerHoldsNothingOfItsParentsOpen) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ProbeFiles files;
    ASSERT_GT(files.workerPid(), 0);
    // Answered: the worker has set itself up.
    EXPECT_FALSE(files.remove(path("nothing")));
    std::set<std::string> descriptors;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(files.workerPid()) + "/fd")) {
        descriptors.insert(entry.path().filename().string() + " " +
                           fs::read_symlink(entry.path()).string());
    }
    EXPECT_EQ(descriptors.size(), 4u) << testing::PrintToString(descriptors);
    EXPECT_TRUE(descriptors.contains("0 /dev/null"));
    EXPECT_TRUE(descriptors.contains("2 /dev/null"));
    // The pipe's reader sees its end at once: no copy of the writer is left.
    ::close(ends[1]);
    pollfd ended{ends[0], POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 0), 1);
    EXPECT_NE(ended.revents & POLLHUP, 0);
    ::close(ends[0]);
}

TEST_F(ProbeWorker, LostWorkerIsReplacedAndReaped) {
    pid_t lost = 0;
    {
        ProbeFiles files;
        lost = files.workerPid();
        ASSERT_GT(lost, 0);
        ASSERT_EQ(::kill(lost, SIGKILL), 0);
        ASSERT_TRUE(endsWithin(lost, 5s));

        const int handle = files.create(path("pelmar.tmp"));
        ASSERT_GE(handle, 0) << "no new worker for the create";
        EXPECT_NE(files.workerPid(), lost);
        EXPECT_EQ(files.close(handle), 0);
        EXPECT_TRUE(files.remove(path("pelmar.tmp")));
    }
    EXPECT_EQ(::kill(lost, 0), -1) << "the lost worker was never reaped";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProbeWorker, GoesAtOnceWhileItsWorkerHangsWhichThenEndsAndLeavesNothing) {
    pid_t worker = 0;
    auto files = std::make_unique<ProbeFiles>(ProbeOptions{
        pelmar::linuxsys::defaultProbeDeadline, sleepBeforeFirst(ProbeStep::create, 1500ms), {}});
    worker = files->workerPid();
    EXPECT_EQ(files->create(path("pelmar.tmp")), -1);

    const auto started = std::chrono::steady_clock::now();
    files.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "waited for the hung worker";
    EXPECT_FALSE(hasEnded(worker)) << "the worker did not wait for its call";

    // Its create returns: the file is removed, then the worker reads the end.
    ASSERT_TRUE(endsWithin(worker, 5s));
    int status = -1;
    EXPECT_EQ(::waitpid(worker, &status, 0), worker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::is_empty(folder_.path()));
}

// Where the probe's calls are made, by what the mount table tells of the
// working folder: on the calling thread for local disks all the way, by the
// worker for anything that could keep a call waiting.
struct ProbeWhereRow {
    const char* name;
    // The mount table; {work} stands for the working folder, {parent} for
    // the folder it is in.
    const char* mounts;
    bool onTheCallingThread;
};

class ProbeWhere : public ProbeOnTheMachine, public testing::WithParamInterface<ProbeWhereRow> {
protected:
    std::string mountsOf(std::string text) const {
        const std::string parent = fs::path(workPath_).parent_path().string();
        for (const auto& [mark, path] : {std::pair{"{work}", workPath_}, {"{parent}", parent}}) {
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, std::string_view(mark).size(), path);
            }
        }
        return text;
    }
    std::string workerSteps() const { return readText(logs_.path() / "steps"); }

    TempFolder logs_;
};

TEST_P(ProbeWhere, OnTheCallingThreadOnlyOnLocalDisksAllTheWay) {
    installWith(mountsOf(GetParam().mounts), logSteps((logs_.path() / "steps").string()));
    FolderEvents events(work(), IN_CREATE | IN_DELETE);

    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0);
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0);

    EXPECT_EQ(workerSteps(), GetParam().onTheCallingThread ? "" : "cwlrcwlr");
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_EQ(events.seen(), (std::vector<std::string>{"CREATE pelmar.tmp", "DELETE pelmar.tmp",
                                                       "CREATE pelmar.tmp", "DELETE pelmar.tmp"}));
}

INSTANTIATE_TEST_SUITE_P(
    WorkingFolders, ProbeWhere,
    testing::Values(ProbeWhereRow{"Ext4Root", "/dev/sda1 / ext4 rw 0 0\n", true},
                    ProbeWhereRow{"TmpfsAtTheFolder",
                                  "/dev/sda1 / ext4 rw 0 0\ntmpfs {work} tmpfs rw 0 0\n", true},
                    ProbeWhereRow{"TmpfsOnTheWay",
                                  "/dev/sda1 / ext4 rw 0 0\ntmpfs {parent} tmpfs rw 0 0\n", true},
                    ProbeWhereRow{"FuseAtTheFolder",
                                  "/dev/sda1 / ext4 rw 0 0\nsshfs {work} fuse.sshfs rw 0 0\n",
                                  false},
                    ProbeWhereRow{"NfsOnTheWay",
                                  "/dev/sda1 / ext4 rw 0 0\nsrv:/e {parent} nfs4 rw 0 0\n", false},
                    ProbeWhereRow{"LocalDiskUnderFuse",
                                  "/dev/sda1 / ext4 rw 0 0\nsshfs {parent} fuse.sshfs rw 0 0\n"
                                  "/dev/sdb1 {work} ext4 rw 0 0\n",
                                  false},
                    ProbeWhereRow{"FuseblkAtTheFolder",
                                  "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 {work} fuseblk rw 0 0\n",
                                  false},
                    ProbeWhereRow{"FuseMountedOverTmpfs",
                                  "/dev/sda1 / ext4 rw 0 0\ntmpfs {work} tmpfs rw 0 0\n"
                                  "sshfs {work} fuse.sshfs rw 0 0\n",
                                  false},
                    ProbeWhereRow{"UnknownKind", "overlay / overlay rw 0 0\n", false},
                    ProbeWhereRow{"EmptyMountTable", "", false}),
    pelmar::testing::RowName());

// A probe's calls go where its create went, whatever the mount table says
// meanwhile: a handle of one side means nothing to the other.
TEST_F(ProbeWhere, LaterCallsGoWhereTheCreateWent) {
    const std::string local = "/dev/sda1 / ext4 rw 0 0\n";
    const std::string fuse = local + "sshfs " + workPath_ + " fuse.sshfs rw 0 0\n";
    installWith(local, logSteps((logs_.path() / "steps").string()));

    HFILE file = _lcreat("pelmar.tmp", 0);
    ASSERT_NE(file, HFILE_ERROR);
    writeMounts(fuse);
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_TRUE(DosDeleteFile("pelmar.tmp"));
    EXPECT_EQ(workerSteps(), "");

    file = _lcreat("pelmar.tmp", 0);
    ASSERT_NE(file, HFILE_ERROR);
    writeMounts(local);
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_TRUE(DosDeleteFile("pelmar.tmp"));
    EXPECT_EQ(workerSteps(), "cwlr");
    EXPECT_TRUE(fs::is_empty(work()));
}

// Where a probe goes is worked out again for another working folder, though
// the mount table stays as it was.
TEST_F(ProbeWhere, AnotherWorkingFolderIsLookedAtAgain) {
    fs::create_directories(work() / "remote");
    writeMounts("/dev/sda1 / ext4 rw 0 0\nsshfs " + workPath_ + "/remote fuse.sshfs rw 0 0\n");
    pelmar::linuxsys::LinuxOptions options;
    options.procRoot = proc_.path();
    options.fileSettleTime = std::chrono::seconds(0); // the table is read once
    options.probeStep = logSteps((logs_.path() / "steps").string());
    pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings(std::move(options)));

    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0);
    fs::current_path(work() / "remote");
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0);
    fs::current_path(work());
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0);
    EXPECT_EQ(workerSteps(), "cwlr") << "only the probe in the folder on FUSE";
    EXPECT_TRUE(fs::is_empty(work() / "remote"));
}

// A name with folders of its own could lead through a link to anywhere: the
// mount table cannot tell where it ends, and the worker makes its calls.
TEST_F(ProbeWhere, NameWithFoldersGoesToTheWorker) {
    fs::create_directories(work() / "sub");
    installWith("/dev/sda1 / ext4 rw 0 0\n", logSteps((logs_.path() / "steps").string()));

    const HFILE file = _lcreat("sub/pelmar.tmp", 0);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_TRUE(DosDeleteFile("sub/pelmar.tmp"));
    EXPECT_EQ(workerSteps(), "cwlr");
    EXPECT_TRUE(fs::is_empty(work() / "sub"));
}

} // namespace
