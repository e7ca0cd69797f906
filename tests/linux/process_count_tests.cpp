// Counting processes: on a /proc folder of the test's own, whose texts say
// when the last count can be kept, and on this machine's /proc across the
// creation and end of processes and threads.
#include "linux_readings.h"
#include "process_count.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <list>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pelmar::linuxsys;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::TempFolder;
namespace fs = std::filesystem;

// --- When a count is kept ---------------------------------------------------

// The texts that tell whether a task was created or ended; null leaves the
// file out.
struct Totals {
    const char* loadavg;
    const char* stat;
};

constexpr const char* initialNamespace = "pid:[4026531836]";

struct KeepRow {
    const char* name;
    const char* namespaceLink; // what /proc/self/ns/pid names
    const char* status;        // /proc/self/status
    Totals first;
    Totals second;
    bool listedAgain;
};

class ProcFolder : public testing::Test {
protected:
    void addProcesses(std::initializer_list<const char*> pids) const {
        for (const char* pid : pids) {
            fs::create_directories(proc.path() / pid);
        }
    }

    void describeSelf(const char* namespaceLink, const char* status) const {
        fs::create_directories(proc.path() / "self" / "ns");
        fs::create_symlink(namespaceLink, proc.path() / "self" / "ns" / "pid");
        if (status != nullptr) {
            proc.write("self/status", status);
        }
    }

    void writeTotals(const Totals& totals) const {
        for (const auto& [file, text] :
             {std::pair{"loadavg", totals.loadavg}, std::pair{"stat", totals.stat}}) {
            if (text != nullptr) {
                proc.write(file, text);
            } else {
                fs::remove(proc.path() / file);
            }
        }
    }

    TempFolder proc;
};

class KeepTest : public ProcFolder, public testing::WithParamInterface<KeepRow> {};

TEST_P(KeepTest, ListsAgainOnlyWhenATaskMayHaveComeOrGone) {
    const KeepRow& row = GetParam();
    describeSelf(row.namespaceLink, row.status);
    addProcesses({"1", "42", "4711"});
    writeTotals(row.first);
    ProcessCount processes(proc.path());
    ASSERT_EQ(processes.count(), 3u);

    // A process that the texts do not tell of: only a listing finds it.
    addProcesses({"4712"});
    writeTotals(row.second);
    EXPECT_EQ(processes.count(), row.listedAgain ? 4u : 3u);
}

constexpr const char* ownStatus = "Name:\tpelmar\nNSpid:\t4711\n";
constexpr Totals quiet{"0.10 0.20 0.30 2/300 4711\n", "ctxt 5\nprocesses 9000\n"};

INSTANTIATE_TEST_SUITE_P(
    Texts, KeepTest,
    testing::Values(
        KeepRow{"NothingChanged", initialNamespace, ownStatus, quiet, quiet, false},
        KeepRow{"OnlyLoadAndRunningChanged", initialNamespace, ownStatus, quiet,
                Totals{"3.10 2.20 1.30 9/300 4711\n", quiet.stat}, false},
        KeepRow{"TaskTotalChanged", initialNamespace, ownStatus, quiet,
                Totals{"0.10 0.20 0.30 2/301 4711\n", quiet.stat}, true},
        KeepRow{"LastPidChanged", initialNamespace, ownStatus, quiet,
                Totals{"0.10 0.20 0.30 2/300 4712\n", quiet.stat}, true},
        // The pid space went around: the same last pid and total, but tasks
        // were created meanwhile.
        KeepRow{"CreationCountChanged", initialNamespace, ownStatus, quiet,
                Totals{quiet.loadavg, "ctxt 5\nprocesses 41000\n"}, true},
        KeepRow{"AnotherPidNamespace", "pid:[4026532201]", ownStatus, quiet, quiet, true},
        KeepRow{"ProcOfAnOuterNamespace", initialNamespace, "NSpid:\t4711\t12\n", quiet, quiet,
                true},
        KeepRow{"NoNSpidLine", initialNamespace, "Name:\tpelmar\nPid:\t4711\n", quiet, quiet, true},
        KeepRow{"NoStatus", initialNamespace, nullptr, quiet, quiet, true},
        KeepRow{"NoLoadavg", initialNamespace, ownStatus, Totals{nullptr, quiet.stat},
                Totals{nullptr, quiet.stat}, true},
        KeepRow{"NoStat", initialNamespace, ownStatus, Totals{quiet.loadavg, nullptr},
                Totals{quiet.loadavg, nullptr}, true},
        KeepRow{"UnreadableLoadavg", initialNamespace, ownStatus, Totals{"busy\n", quiet.stat},
                Totals{"busy\n", quiet.stat}, true}),
    RowName());

TEST_F(ProcFolder, TheCountOfANewListingIsKeptInTurn) {
    describeSelf(initialNamespace, ownStatus);
    addProcesses({"1", "42"});
    writeTotals(quiet);
    ProcessCount processes(proc.path());
    ASSERT_EQ(processes.count(), 2u);

    addProcesses({"43"});
    writeTotals(Totals{"0.10 0.20 0.30 2/301 43\n", "processes 9001\n"});
    ASSERT_EQ(processes.count(), 3u);
    addProcesses({"44"});
    EXPECT_EQ(processes.count(), 3u) << "the texts say nothing changed since";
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
    ProcessCount processes(proc.path() / "missing");
    EXPECT_EQ(processes.count(), std::nullopt);
}

// --- This machine's /proc ---------------------------------------------------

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
