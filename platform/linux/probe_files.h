// The probe's file calls (_lcreat, _lwrite, _lclose, DosDeleteFile), made by
// a worker process of the layer's own and waited for only up to a deadline:
// a working folder whose file system does not answer (a FUSE or network
// mount asleep in a create) holds up the worker, never the message thread.
//
// A process rather than a thread: a thread inside a FUSE request that the
// file system has taken in cannot be interrupted, not even by the end of its
// process, which is then not reaped until the request returns; SIGTERM could
// not end the program. A worker process stuck that way lets its parent end
// at once, and ends itself once its call returns and it finds its parent
// gone.
//
// There is one worker at most, started with the readings. It works through
// the calls one at a time, in the order asked. Not thread-safe: the message
// thread is the one caller.
//
// A probe in a working folder that cannot hang that way (a local disk's or
// memory's file system there and at every folder on the way, as the caller's
// rule tells) is made on the calling thread instead, with the same file
// calls: a round trip to the worker costs both processes a wake-up for each
// of the probe's four calls, every tick. Where a probe goes is decided at its
// create; its write, close and delete go the same way. The worker then waits
// idle.
#pragma once

#include "unique_fd.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pelmar::linuxsys {

// The messages between the readings and their worker (probe_files.cpp).
struct ProbeRequest;
struct ProbeReply;

// The steps of the probe, as the worker takes them.
enum class ProbeStep { create, write, close, remove };

// How long a probe waits for the worker. Its create and the calls on its
// file after it (write, close, and the delete of its name after the close)
// share one deadline, counted from the create; a delete of any other name
// has a deadline of its own.
//
// The program reads its probe as 1 / (1 + ms / 300), in whole steps of
// 300 ms, and a probe whose create fails as fast. With 350 ms, a probe on a
// file system that hangs, or is slower than that, fails after a little more
// than 300 ms: it reads as one step slow (0.5), the same every tick, never
// fast. The 50 ms past the step cover the rounding of the tick count and a
// late wake-up, and stay far from the second step; the message thread loses
// at most about 350 ms a tick. A create that finds the worker still in a
// call of an earlier probe waits for it within its own deadline, and fails
// unmade when that call is not done by then: the next probe reads slow
// again, not fast, and nothing piles up behind a hung call. A probe whose
// deadline passed is over: the later calls on its file and the delete of its
// name fail at once, and the worker closes the file, and removes it if it
// made it and the name still stands for it, once the call it is in returns.
// A create that completes after its deadline is undone the same way.
inline constexpr std::chrono::milliseconds defaultProbeDeadline{350};

struct ProbeOptions {
    std::chrono::milliseconds deadline = defaultProbeDeadline;
    // Called in the worker before each step; tests give one that sleeps, as
    // a file system slow to answer would. It runs in a forked process, so
    // it may make system calls but must not allocate or take locks.
    std::function<void(ProbeStep)> beforeStep;
    // Whether the calls on a file in folder (an absolute path as the kernel
    // spells it, without links) are made on the calling thread, with no
    // deadline; it must not look at the folder itself, only at what is known
    // of its file systems. Empty: every call goes to the worker.
    std::function<bool(const std::string& folder)> answersHere;
};

// The probe's file calls themselves, made by the worker or on the calling
// thread (probe_files.cpp).
class ProbeFileCalls;

class ProbeFiles {
public:
    explicit ProbeFiles(ProbeOptions options = {});
    ProbeFiles(const ProbeFiles&) = delete;
    ProbeFiles& operator=(const ProbeFiles&) = delete;
    ~ProbeFiles();

    // Creates the file at path, or empties the regular file of this user's
    // with no other name that is there; never through a symbolic link, and
    // without opening anything but a regular file. Readable by its owner
    // only. A handle, or -1.
    int create(const std::string& path);
    // The bytes written (fewer when the file system stopped taking them), or
    // -1.
    long write(int handle, std::span<const char> bytes);
    // 0, or -1.
    int close(int handle);
    bool remove(const std::string& path);

    // The worker's process id, 0 while there is none.
    pid_t workerPid() const { return pid_; }

private:
    enum class Wait { replied, timedOut, lost };
    enum class Outcome { answered, late, failed };
    using Clock = std::chrono::steady_clock;
    // A probe's file: its name, whether the worker made it and which file
    // that is, and the deadline of its calls.
    struct ProbeFile {
        std::string path;
        bool made = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        Clock::time_point deadline;
        bool here = false; // made on the calling thread, not by the worker
    };
    struct Pending {
        std::uint32_t sequence = 0;
        std::string lostPath; // a discard's: the name whose delete fails meanwhile
    };

    bool answersHere(const std::string& path, const std::string& target) const;
    int createHere(const std::string& target, Clock::time_point deadline);
    bool startWorker();
    void workerLost();
    void reapEnded();
    Outcome exchange(ProbeRequest& request, std::span<const char> payload,
                     Clock::time_point deadline, ProbeReply& reply);
    bool send(const ProbeRequest& request, std::span<const char> payload);
    Wait awaitReply(Clock::time_point deadline, ProbeReply& reply);
    bool post(ProbeRequest& request, std::span<const char> payload, std::string lostPath);
    void letGo(int handle, const ProbeFile& file);
    void letGoOfOpenFile(int handle);
    void letGoOfLateCreate();

    ProbeOptions options_;
    std::unique_ptr<ProbeFileCalls> here_; // the calls made on the calling thread
    std::unique_ptr<char[]> workerBuffer_; // the worker's, made before it is forked
    UniqueFd socket_;
    UniqueFd pidFd_;
    pid_t pid_ = 0;
    std::vector<pid_t> ended_; // workers gone but not yet reaped
    std::uint32_t nextSequence_ = 1;
    std::deque<Pending> pending_; // sent, in order, and not yet answered
    std::map<int, ProbeFile> open_;
    std::optional<ProbeFile> justClosed_; // whose delete comes next
    std::multiset<std::string> lostPaths_;
};

} // namespace pelmar::linuxsys
