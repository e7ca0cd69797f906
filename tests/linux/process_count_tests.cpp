// Counting processes: on a /proc folder of the test's own, whose link count
// and texts say when the link count stands for the listing, and on this
// machine's /proc across the creation and end of processes and threads.
#include "linux_readings.h"
#include "process_count.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <list>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace pelmar::linuxsys;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::TempFolder;
namespace fs = std::filesystem;

// --- When the link count stands for the listing -----------------------------

// A folder of the test's own stands for /proc: a directory's link count is
// two plus its subfolders, so its numeric folders raise the link count as
// processes raise /proc's, and a folder that is no process (one a driver
// registers) raises it with nothing listed.

constexpr const char* initialNamespace = "pid:[4026531836]";
constexpr const char* ownStatus = "Name:\tpelmar\nNSpid:\t4711\n";
constexpr auto never = std::chrono::hours(24);

class ProcFolder : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(proc.path() / "probe");
        if (fs::hard_link_count(proc.path()) != 3) {
            GTEST_SKIP() << "the temporary folder's file system does not count subfolders";
        }
        fs::remove(proc.path() / "probe");
    }

    void addProcesses(std::initializer_list<const char*> pids) const {
        for (const char* pid : pids) {
            fs::create_directories(proc.path() / pid);
        }
    }

    // What /proc/self tells of this process; null leaves the file out. The
    // mount table names the folder as a proc mount with these options.
    void describeSelf(const char* namespaceLink, const char* status,
                      const char* mountOptions = "rw,relatime") const {
        fs::create_directories(proc.path() / "self" / "ns");
        if (namespaceLink != nullptr) {
            fs::create_symlink(namespaceLink, proc.path() / "self" / "ns" / "pid");
        }
        if (status != nullptr) {
            proc.write("self/status", status);
        }
        if (mountOptions != nullptr) {
            proc.write("self/mounts", "/dev/vda / ext4 rw 0 0\nproc " + proc.path().string() +
                                          " proc " + mountOptions + " 0 0\n");
        }
    }

    TempFolder proc;
};

struct SelfRow {
    const char* name;
    const char* namespaceLink; // what /proc/self/ns/pid names
    const char* status;        // /proc/self/status
    const char* mountOptions;  // of the proc mount in /proc/self/mounts
    bool byLinks;
};

class LinkCountTest : public ProcFolder, public testing::WithParamInterface<SelfRow> {};

TEST_P(LinkCountTest, CountsByLinksOnlyWhereTheListingHasEveryProcess) {
    const SelfRow& row = GetParam();
    describeSelf(row.namespaceLink, row.status, row.mountOptions);
    addProcesses({"1", "42", "4711"});
    ProcessCount processes(proc.path(), never);
    ASSERT_EQ(processes.count(), 3u);
    EXPECT_EQ(processes.countsByLinks(), row.byLinks);

    // Only the link count sees the driver's folder; both see the process.
    fs::create_directory(proc.path() / "driver");
    addProcesses({"4712"});
    EXPECT_EQ(processes.count(), row.byLinks ? 5u : 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Self, LinkCountTest,
    testing::Values(
        SelfRow{"InitialNamespace", initialNamespace, ownStatus, "rw,relatime", true},
        SelfRow{"FoldersOfOthersClosedButListed", initialNamespace, ownStatus,
                "rw,hidepid=noaccess", true},
        SelfRow{"AnotherPidNamespace", "pid:[4026532201]", ownStatus, "rw", false},
        SelfRow{"NoNamespaceLink", nullptr, ownStatus, "rw", false},
        // This process in a namespace nested inside the one of the /proc.
        SelfRow{"ProcOfAnOuterNamespace", initialNamespace, "NSpid:\t4711\t12\n", "rw", false},
        SelfRow{"NoNSpidLine", initialNamespace, "Name:\tpelmar\nPid:\t4711\n", "rw", false},
        SelfRow{"NoStatus", initialNamespace, nullptr, "rw", false},
        SelfRow{"OtherUsersProcessesHidden", initialNamespace, ownStatus, "rw,hidepid=invisible",
                false},
        SelfRow{"NoMountTable", initialNamespace, ownStatus, nullptr, false}),
    RowName());

TEST_F(ProcFolder, AMountThatHidesProcessesIsSeenAtTheNextCheck) {
    describeSelf(initialNamespace, ownStatus);
    addProcesses({"1", "42"});
    ProcessCount processes(proc.path(), std::chrono::milliseconds(0)); // a check at every count
    ASSERT_EQ(processes.count(), 2u);
    ASSERT_TRUE(processes.countsByLinks());

    proc.write("self/mounts", "proc " + proc.path().string() + " proc rw,hidepid=invisible 0 0\n");
    fs::create_directory(proc.path() / "driver");
    EXPECT_EQ(processes.count(), 2u) << "listed";
    EXPECT_FALSE(processes.countsByLinks());
    EXPECT_EQ(processes.count(), 2u);
    EXPECT_FALSE(processes.countsByLinks()) << "listed from then on";
}

TEST_F(ProcFolder, ProcessesThatAreNoFoldersLeaveTheDifferenceUnlearnt) {
    // Links to folders are listed as processes but raise no link count:
    // the link count falls short of the listing.
    describeSelf(initialNamespace, ownStatus);
    fs::create_directory(proc.path() / "tasks");
    for (const char* pid : {"1", "2", "3", "4", "5"}) {
        fs::create_directory_symlink(proc.path() / "tasks", proc.path() / pid);
    }
    ProcessCount processes(proc.path(), never);
    EXPECT_EQ(processes.count(), 5u);
    EXPECT_FALSE(processes.countsByLinks());
    fs::remove(proc.path() / "5");
    EXPECT_EQ(processes.count(), 4u) << "listed again";
}

TEST_F(ProcFolder, TheDifferenceIsKeptUntilTheNextCheck) {
    describeSelf(initialNamespace, ownStatus);
    addProcesses({"1", "42"});
    ProcessCount processes(proc.path(), never);
    ASSERT_EQ(processes.count(), 2u);
    ASSERT_TRUE(processes.countsByLinks());

    fs::create_directory(proc.path() / "driver");
    EXPECT_EQ(processes.count(), 3u) << "no listing before the check";
    EXPECT_TRUE(processes.countsByLinks());
}

TEST_F(ProcFolder, ACheckThatDisagreesListsUntilTwoReadingsAgree) {
    describeSelf(initialNamespace, ownStatus);
    addProcesses({"1", "42"});
    ProcessCount processes(proc.path(), std::chrono::milliseconds(0)); // a check at every count
    ASSERT_EQ(processes.count(), 2u);
    ASSERT_TRUE(processes.countsByLinks());

    fs::create_directory(proc.path() / "driver");
    EXPECT_EQ(processes.count(), 2u) << "the check's listing";
    EXPECT_FALSE(processes.countsByLinks()) << "one reading of the new difference";
    fs::remove(proc.path() / "driver");
    EXPECT_EQ(processes.count(), 2u);
    EXPECT_FALSE(processes.countsByLinks()) << "a reading that disagrees with the one before";
    EXPECT_EQ(processes.count(), 2u);
    EXPECT_TRUE(processes.countsByLinks()) << "a second reading agrees";

    addProcesses({"43"});
    EXPECT_EQ(processes.count(), 3u);
    EXPECT_TRUE(processes.countsByLinks());
}

TEST_F(ProcFolder, ListsFolderAfterFolderBeyondOneBufferOfEntries) {
    // More entries than one getdents64 call returns: long numeric names
    // fill its buffer with a few hundred.
    constexpr unsigned many = 1500;
    const std::string padding(200, '0');
    for (unsigned pid = 1; pid <= many; ++pid) {
        fs::create_directory(proc.path() / (padding + std::to_string(pid)));
    }
    ProcessCount processes(proc.path());
    EXPECT_EQ(processes.count(), many);
    fs::remove(proc.path() / (padding + "77"));
    EXPECT_EQ(processes.count(), many - 1) << "listed from the start again";
}

TEST_F(ProcFolder, AMissingFolderCannotBeCounted) {
    describeSelf(initialNamespace, ownStatus);
    ProcessCount processes(proc.path() / "missing");
    EXPECT_EQ(processes.count(), std::nullopt);
    EXPECT_FALSE(processes.countsByLinks());
}

// --- This machine's /proc ---------------------------------------------------

// Whether this machine's /proc lists every process of the machine, as the
// link count needs: the initial pid namespace, its own /proc, nothing hidden.
bool procListsEveryProcess() {
    std::array<char, 64> link{};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link.data(), link.size());
    std::string status;
    std::string mounts;
    return length > 0 &&
           std::string_view(link.data(), static_cast<std::size_t>(length)) == initialNamespace &&
           readWholeFile("/proc/self/status", status) && namespacePidCount(status) == 1u &&
           readWholeFile("/proc/self/mounts", mounts) && !hidesOtherUsersProcesses(mounts, "/proc");
}

TEST(MachineLinkCount, IsLearntAtTheStart) {
    if (!procListsEveryProcess()) {
        GTEST_SKIP() << "this /proc does not list every process of the machine";
    }
    // The first count takes a few readings; a machine busy starting and
    // ending processes may need a few counts more.
    ProcessCount processes("/proc");
    for (int count = 0; count < 100 && !processes.countsByLinks(); ++count) {
        ASSERT_TRUE(processes.count());
    }
    EXPECT_TRUE(processes.countsByLinks());
}

// The processes of /proc by a plain listing, for comparison.
unsigned listedProcesses() {
    unsigned count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            entry.is_directory(error)) {
            ++count;
        }
    }
    return count;
}

// Expects the reading to be the number of processes: equal to a plain
// listing just before and just after it, at a moment when those two agree
// (other programs on the machine start and end processes all the time).
void expectExact(pelmar::SystemReadings& readings) {
    std::string mismatches;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const unsigned before = listedProcesses();
        const unsigned reading = readings.runningTasks();
        const unsigned after = listedProcesses();
        if (before != after) {
            continue;
        }
        if (reading == before) {
            return;
        }
        mismatches += " " + std::to_string(reading) + " for " + std::to_string(before) + ";";
    }
    ADD_FAILURE() << "no reading agreed with the listings around it:" << mismatches;
}

// Processes and threads of the test's own, each waiting until it is ended.
class Tasks {
public:
    Tasks() = default;
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;
    ~Tasks() {
        while (!children_.empty()) {
            endChild();
        }
        while (!threads_.empty()) {
            endThread();
        }
        for (const pid_t zombie : zombies_) {
            ::waitpid(zombie, nullptr, 0);
        }
    }

    // A child process that waits for the end of its pipe.
    void forkChild() {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ends[1]);
            char byte;
            while (::read(ends[0], &byte, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(ends[0]);
        children_.push_back({pid, ends[1]});
    }

    // Ends the oldest child and collects it, so that it leaves /proc.
    void endChild() {
        const Child child = children_.front();
        children_.pop_front();
        ::close(child.pipe);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    }

    // Ends the oldest child but leaves it uncollected: a zombie, which
    // stays in /proc (and in its link count) until it is collected.
    void exitChild() {
        const Child child = children_.front();
        children_.pop_front();
        ::close(child.pipe);
        zombies_.push_back(child.pid);
        const std::string stat = "/proc/" + std::to_string(child.pid) + "/stat";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            std::string text;
            if (readWholeFile(stat, text) && text.find(") Z ") != std::string::npos) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "child " << child.pid << " did not end";
    }

    void startThread() {
        auto& thread = threads_.emplace_back();
        thread.worker = std::thread([done = thread.end.get_future()]() mutable { done.wait(); });
    }

    void endThread() {
        threads_.front().end.set_value();
        threads_.front().worker.join();
        threads_.pop_front();
    }

private:
    struct Child {
        pid_t pid;
        int pipe;
    };
    struct Thread {
        std::promise<void> end;
        std::thread worker;
    };
    std::list<Child> children_;
    std::list<Thread> threads_;
    std::vector<pid_t> zombies_;
};

struct EventRow {
    const char* name;
    void (*before)(Tasks&);
    void (*event)(Tasks&);
};

class MachineProcessesTest : public testing::TestWithParam<EventRow> {};

TEST_P(MachineProcessesTest, StayExactAcrossTheEvent) {
    const auto readings = makeLinuxReadings();
    Tasks tasks;
    GetParam().before(tasks);
    ASSERT_FALSE(HasFatalFailure());
    expectExact(*readings);
    GetParam().event(tasks);
    ASSERT_FALSE(HasFatalFailure());
    expectExact(*readings);
}

void nothing(Tasks&) {}

INSTANTIATE_TEST_SUITE_P(
    Events, MachineProcessesTest,
    testing::Values(
        EventRow{"ChildForked", nothing, [](Tasks& t) { t.forkChild(); }},
        EventRow{"ChildExited", [](Tasks& t) { t.forkChild(); }, [](Tasks& t) { t.endChild(); }},
        EventRow{"ChildExitedNotYetCollected", [](Tasks& t) { t.forkChild(); },
                 [](Tasks& t) { t.exitChild(); }},
        EventRow{"ThreadStarted", nothing, [](Tasks& t) { t.startThread(); }},
        EventRow{"ThreadEnded", [](Tasks& t) { t.startThread(); }, [](Tasks& t) { t.endThread(); }},
        EventRow{"ChildExitedAndThreadStarted", [](Tasks& t) { t.forkChild(); },
                 [](Tasks& t) {
                     t.endChild();
                     t.startThread();
                 }},
        EventRow{"ThreadEndedAndChildForked", [](Tasks& t) { t.startThread(); },
                 [](Tasks& t) {
                     t.endThread();
                     t.forkChild();
                 }},
        EventRow{"ChildExitedAndAnotherForked", [](Tasks& t) { t.forkChild(); },
                 [](Tasks& t) {
                     t.endChild();
                     t.forkChild();
                 }}),
    RowName());

} // namespace
