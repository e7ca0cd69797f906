#include "probe_files.h"

#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmar::linuxsys {

enum class ProbeOp : std::uint8_t { create, write, close, remove, discard };

// One message to the worker; its path (create, remove, discard) or its
// bytes (write) follow in the same message.
struct ProbeRequest {
    std::uint32_t sequence = 0;
    ProbeOp op = ProbeOp::create;
    // write, close: the file. discard: the file to let go, kLastCreate for
    // the one the create just before opened, kNoDescriptor for one closed.
    std::int32_t handle = -1;
    // discard of a handle: whether the worker made its file, and which file
    // that is.
    std::uint8_t made = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// One answer, to the request of the same sequence number.
struct ProbeReply {
    std::uint32_t sequence = 0;
    // create: the handle; write: the bytes written; otherwise 0; -1 failed.
    std::int64_t result = -1;
    // create: whether the file was made, and which file it is.
    std::uint8_t made = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

namespace {

// The largest path or write one message carries. A write through _lwrite
// is at most 65535 bytes, so one message holds it.
constexpr std::size_t kMaxPayload = 65536;
// The worker's buffer: a request, its payload and a null after a path.
constexpr std::size_t kBufferSize = sizeof(ProbeRequest) + kMaxPayload + 1;
// The worker's descriptor for its end of the socket.
constexpr int kWorkerSocket = 3;
// The handle of a discard that stands for the file the create just before
// opened, and of one for a file already closed.
constexpr int kLastCreate = -1;
constexpr int kNoDescriptor = -2;
// How long the readings, when they go, wait for a worker that is not stuck
// to end, so that it is reaped rather than left a zombie.
constexpr int kEndWaitMs = 100;

// ---- The file calls ------------------------------------------------------
//
// The probe's file calls themselves, the same wherever they are made: in the
// worker, or on the calling thread for a working folder on a local disk. Made
// of system calls only, with no allocation: the worker is forked from a
// process that may have had other threads, which may have held locks (the
// allocator's among them) at that moment.

} // namespace

class ProbeFileCalls {
public:
    // A file the create opened: its descriptor (-1 when the create failed),
    // whether the create made it, and which file it is.
    struct Created {
        int fd = -1;
        bool made = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    ProbeFileCalls() { std::fill(std::begin(open_), std::end(open_), -1); }
    ProbeFileCalls(const ProbeFileCalls&) = delete;
    ProbeFileCalls& operator=(const ProbeFileCalls&) = delete;
    ~ProbeFileCalls() {
        for (const int fd : open_) {
            if (fd >= 0) {
                closeFile(fd);
            }
        }
    }

    Created create(const char* path) {
        // Only a file that is nobody else's is emptied: a regular file with
        // no other name (a hard link would carry the writes to another file)
        // that this user owns.
        OpenedRegularFile file =
            makeOrOpenRegularFile(path, O_WRONLY, 0600, [](const struct stat& status) {
                return status.st_nlink == 1 && status.st_uid == ::geteuid();
            });
        // A file just made is empty already; truncating it anyway would make
        // ext4 write it out at the close (its guard for files rewritten in
        // place), and the unlink then wait for that write.
        const bool usable =
            file.fd && (file.status.st_size == 0 || ::ftruncate(file.fd.get(), 0) == 0);
        if (!usable || !keep(file.fd.get())) {
            if (file.made) {
                ::unlink(path);
            }
            return {};
        }
        return {file.fd.release(), file.made, file.status.st_dev, file.status.st_ino};
    }

    // The bytes written, or -1; only to a file this create opened.
    long write(int fd, const char* bytes, std::size_t size) {
        return owns(fd) ? writeAll(fd, bytes, size) : -1;
    }

    int close(int fd) { return forget(fd) ? closeFile(fd) : -1; }

    static int remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

    // A file whose caller gave up: closed if it is still open, and removed
    // if the create made it and its name still stands for it, never another
    // file put there since.
    void letGo(int fd, bool made, std::uint64_t device, std::uint64_t inode, const char* path) {
        if (forget(fd)) {
            closeFile(fd);
        }
        struct stat status {};
        if (made && ::lstat(path, &status) == 0 && status.st_dev == device &&
            status.st_ino == inode) {
            ::unlink(path);
        }
    }

private:
    static constexpr int kMaxOpenFiles = 16;

    static long writeAll(int fd, const char* bytes, std::size_t size) {
        std::size_t written = 0;
        while (written < size) {
            const ssize_t result = ::write(fd, bytes + written, size - written);
            if (result < 0 && errno == EINTR) {
                continue;
            }
            if (result <= 0) {
                return written > 0 ? static_cast<long>(written) : -1;
            }
            written += static_cast<std::size_t>(result);
        }
        return static_cast<long>(written);
    }

    static int closeFile(int fd) {
        // Linux releases the descriptor even when close reports EINTR.
        return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
    }

    int* slotOf(int fd) {
        int* const end = std::end(open_);
        int* const slot = std::find(std::begin(open_), end, fd);
        return slot == end ? nullptr : slot;
    }
    bool owns(int fd) { return fd >= 0 && slotOf(fd) != nullptr; }
    bool keep(int fd) {
        int* const slot = slotOf(-1);
        if (slot != nullptr) {
            *slot = fd;
        }
        return slot != nullptr;
    }
    bool forget(int fd) {
        int* const slot = fd >= 0 ? slotOf(fd) : nullptr;
        if (slot != nullptr) {
            *slot = -1;
        }
        return slot != nullptr;
    }

    int open_[kMaxOpenFiles];
};

namespace {

// ---- The worker ----------------------------------------------------------
//
// Forked from a process that may have had other threads: from here on only
// system calls, and no allocation.

class Worker {
public:
    using Hook = std::function<void(ProbeStep)>;

    Worker(char* buffer, const Hook& beforeStep) : buffer_(buffer), beforeStep_(beforeStep) {}

    [[noreturn]] void serve() {
        for (;;) {
            const ssize_t got = ::recv(kWorkerSocket, buffer_, kBufferSize - 1, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // The end of the socket: the readings are gone, or their process.
            if (got <= 0 || static_cast<std::size_t>(got) < sizeof(ProbeRequest)) {
                ::_exit(0);
            }
            ProbeRequest request;
            std::memcpy(&request, buffer_, sizeof request);
            char* payload = buffer_ + sizeof request;
            const auto length = static_cast<std::size_t>(got) - sizeof request;
            payload[length] = '\0';
            ProbeReply reply;
            reply.sequence = request.sequence;
            answer(request, payload, length, reply);
            // A parent that is gone reads nothing; what it asked before it
            // went (a discard) is still done, then the end is read.
            [[maybe_unused]] const ssize_t sent =
                ::send(kWorkerSocket, &reply, sizeof reply, MSG_NOSIGNAL);
        }
    }

private:
    void answer(const ProbeRequest& request, const char* payload, std::size_t length,
                ProbeReply& reply) {
        switch (request.op) {
        case ProbeOp::create:
            step(ProbeStep::create);
            create(payload, reply);
            break;
        case ProbeOp::write:
            step(ProbeStep::write);
            reply.result = files_.write(request.handle, payload, length);
            break;
        case ProbeOp::close:
            step(ProbeStep::close);
            reply.result = files_.close(request.handle);
            break;
        case ProbeOp::remove:
            step(ProbeStep::remove);
            reply.result = ProbeFileCalls::remove(payload);
            break;
        case ProbeOp::discard:
            if (request.handle == kLastCreate) {
                files_.letGo(lastCreate_.fd, lastCreate_.made, lastCreate_.device,
                             lastCreate_.inode, lastCreate_.path);
                lastCreate_.fd = -1;
                lastCreate_.made = false;
            } else {
                files_.letGo(request.handle, request.made != 0, request.device, request.inode,
                             payload);
            }
            reply.result = 0;
            break;
        }
    }

    void step(ProbeStep which) const {
        if (beforeStep_) {
            beforeStep_(which);
        }
    }

    void create(const char* path, ProbeReply& reply) {
        const ProbeFileCalls::Created file = files_.create(path);
        lastCreate_.fd = file.fd;
        lastCreate_.made = file.made;
        if (file.fd < 0) {
            return;
        }
        reply.result = file.fd;
        reply.made = file.made ? 1 : 0;
        reply.device = file.device;
        reply.inode = file.inode;
        lastCreate_.device = file.device;
        lastCreate_.inode = file.inode;
        std::strncpy(lastCreate_.path, path, sizeof lastCreate_.path - 1);
    }

    struct LastCreate {
        int fd = -1;
        bool made = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        char path[PATH_MAX] = {};
    };

    char* buffer_;
    const Hook& beforeStep_;
    ProbeFileCalls files_;
    LastCreate lastCreate_;
};

// Makes this forked child the worker: nothing of its parent's open but its
// end of the socket (as kWorkerSocket) and /dev/null in place of the
// standard streams, so that it keeps no pipe, display connection or lock of
// its parent's alive; the terminal's interrupt and hang-up are left to the
// parent, which ends the worker by closing the socket.
[[noreturn]] void becomeWorker(int socket, char* buffer, const Worker::Hook& beforeStep) {
    const int kept = ::fcntl(socket, F_DUPFD, kWorkerSocket + 1);
    const int null = ::open("/dev/null", O_RDWR);
    if (kept < 0 || null < 0) {
        ::_exit(1);
    }
    for (int standard = 0; standard < kWorkerSocket; ++standard) {
        ::dup2(null, standard);
    }
    ::dup2(kept, kWorkerSocket);
    if (::close_range(kWorkerSocket + 1, ~0U, 0) != 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t last = std::min<rlim_t>(limit.rlim_cur, 65536);
        for (rlim_t fd = kWorkerSocket + 1; fd < last; ++fd) {
            ::close(static_cast<int>(fd));
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int signal : {SIGINT, SIGHUP, SIGPIPE}) {
        ::sigaction(signal, &ignore, nullptr);
    }
    for (const int signal : {SIGTERM, SIGQUIT, SIGCHLD}) {
        ::sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "pelmar-probe", 0, 0, 0);
    Worker worker(buffer, beforeStep);
    worker.serve();
}

// The path the worker is given: a relative one from this process's working
// directory as it is now. getcwd asks no file system (the kernel keeps the
// directory's name), so a hung one does not hold it up.
std::string fromWorkingDirectory(const std::string& path) {
    if (path.starts_with('/')) {
        return path;
    }
    char directory[PATH_MAX];
    if (::getcwd(directory, sizeof directory) == nullptr) {
        return path; // the worker's own, which is this process's as it was at the fork
    }
    std::string absolute(directory);
    if (!absolute.ends_with('/')) {
        absolute += '/';
    }
    return absolute + path;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

// ---- The readings' side --------------------------------------------------

ProbeFiles::ProbeFiles(ProbeOptions options)
    : options_(std::move(options)), here_(std::make_unique<ProbeFileCalls>()),
      workerBuffer_(std::make_unique<char[]>(kBufferSize)) {
    // Started at once: the program makes its readings first thing, while it
    // is one thread with little memory, so that the fork copies little and
    // the worker holds on to little of its parent's memory. A worker that
    // is lost later is started again when a file is next asked for.
    startWorker();
}

ProbeFiles::~ProbeFiles() {
    if (!socket_) {
        reapEnded();
        return;
    }
    // The worker reads the end of the socket after what it was asked for
    // and ends. One not inside a hung call does so at once and is reaped;
    // one that is stuck is not waited for: it ends when its call returns.
    socket_.reset();
    if (pidFd_) {
        pollfd ended{pidFd_.get(), POLLIN, 0};
        while (::poll(&ended, 1, kEndWaitMs) < 0 && errno == EINTR) {
        }
    }
    if (pid_ > 0) {
        ended_.push_back(pid_);
    }
    reapEnded();
}

int ProbeFiles::create(const std::string& path) {
    const auto deadline = Clock::now() + options_.deadline;
    const std::string target = fromWorkingDirectory(path);
    if (target.size() >= PATH_MAX) {
        return -1;
    }
    if (answersHere(path, target)) {
        return createHere(target, deadline);
    }
    ProbeRequest request;
    request.op = ProbeOp::create;
    ProbeReply reply;
    switch (exchange(request, target, deadline, reply)) {
    case Outcome::answered:
        break;
    case Outcome::late:
        letGoOfLateCreate();
        return -1;
    case Outcome::failed:
        return -1;
    }
    if (reply.result < 0) {
        return -1;
    }
    const auto handle = static_cast<int>(reply.result);
    const ProbeFile file{target, reply.made != 0, reply.device, reply.inode, deadline};
    // The worker numbers its descriptors, and this process its own, each on
    // its own: a handle already open for a probe made here is not handed out
    // again for one of the worker's.
    if (open_.contains(handle)) {
        letGo(handle, file);
        return -1;
    }
    open_[handle] = file;
    return handle;
}

// Whether the probe's file at target (path made absolute) is made here: a
// name in the working folder, whose path as getcwd gives it has no links, so
// that the file systems on the way are the ones the mount table names on it.
// A name with folders of its own could lead anywhere through a link.
bool ProbeFiles::answersHere(const std::string& path, const std::string& target) const {
    if (!options_.answersHere || path.find('/') != std::string::npos || !target.starts_with('/')) {
        return false;
    }
    const std::size_t slash = target.rfind('/');
    return options_.answersHere(slash == 0 ? std::string("/") : target.substr(0, slash));
}

int ProbeFiles::createHere(const std::string& target, Clock::time_point deadline) {
    const ProbeFileCalls::Created created = here_->create(target.c_str());
    if (created.fd < 0) {
        return -1;
    }
    // The same number may stand for a file of the worker's still open.
    if (open_.contains(created.fd)) {
        here_->letGo(created.fd, created.made, created.device, created.inode, target.c_str());
        return -1;
    }
    open_[created.fd] =
        ProbeFile{target, created.made, created.device, created.inode, deadline, true};
    return created.fd;
}

long ProbeFiles::write(int handle, std::span<const char> bytes) {
    const auto file = open_.find(handle);
    if (file == open_.end()) {
        return -1;
    }
    if (file->second.here) {
        return here_->write(handle, bytes.data(), bytes.size());
    }
    const auto deadline = file->second.deadline;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto part = bytes.subspan(written, std::min(kMaxPayload, bytes.size() - written));
        ProbeRequest request;
        request.op = ProbeOp::write;
        request.handle = handle;
        ProbeReply reply;
        if (exchange(request, part, deadline, reply) != Outcome::answered) {
            letGoOfOpenFile(handle);
            break;
        }
        if (reply.result <= 0) {
            break;
        }
        written += static_cast<std::size_t>(reply.result);
    }
    if (written == 0 && !bytes.empty()) {
        return -1;
    }
    return static_cast<long>(written);
}

int ProbeFiles::close(int handle) {
    const auto file = open_.find(handle);
    if (file == open_.end()) {
        return -1;
    }
    if (file->second.here) {
        const int result = here_->close(handle);
        justClosed_ = std::move(open_.extract(file).mapped());
        return result;
    }
    ProbeRequest request;
    request.op = ProbeOp::close;
    request.handle = handle;
    ProbeReply reply;
    if (exchange(request, {}, open_.at(handle).deadline, reply) != Outcome::answered) {
        letGoOfOpenFile(handle);
        return -1;
    }
    // Its delete comes next, within the same deadline.
    auto closed = open_.extract(handle);
    justClosed_ = std::move(closed.mapped());
    return reply.result == 0 ? 0 : -1;
}

bool ProbeFiles::remove(const std::string& path) {
    const std::string target = fromWorkingDirectory(path);
    if (target.size() >= PATH_MAX) {
        return false;
    }
    // The file of a probe made here is deleted here, whatever the worker is
    // still letting go of.
    if (justClosed_ && justClosed_->here && justClosed_->path == target) {
        justClosed_.reset();
        return ProbeFileCalls::remove(target.c_str()) == 0;
    }
    // A probe given up is over: the worker lets go of its file itself.
    if (lostPaths_.contains(target)) {
        return false;
    }
    auto deadline = Clock::now() + options_.deadline;
    if (justClosed_ && justClosed_->path == target) {
        const ProbeFile closed = std::move(*justClosed_);
        justClosed_.reset();
        if (Clock::now() >= closed.deadline) {
            letGo(kNoDescriptor, closed);
            return false;
        }
        deadline = closed.deadline;
    } else if (answersHere(path, target)) {
        return ProbeFileCalls::remove(target.c_str()) == 0;
    }
    ProbeRequest request;
    request.op = ProbeOp::remove;
    ProbeReply reply;
    return exchange(request, target, deadline, reply) == Outcome::answered && reply.result == 0;
}

// A call's request and its reply: the replies to earlier requests first,
// then this one, all by the deadline. A call that cannot be made by then
// (its deadline passed, or the worker is still in an earlier call) fails
// without being made.
ProbeFiles::Outcome ProbeFiles::exchange(ProbeRequest& request, std::span<const char> payload,
                                         Clock::time_point deadline, ProbeReply& reply) {
    if (Clock::now() >= deadline) {
        return Outcome::failed;
    }
    // A worker found gone before the request is sent is replaced for a
    // create or a delete; a file's calls fail, since the file went with it.
    const bool needsNoFile = request.op == ProbeOp::create || request.op == ProbeOp::remove;
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (!socket_ && (!needsNoFile || !startWorker())) {
            return Outcome::failed;
        }
        Wait drained = Wait::replied;
        while (!pending_.empty() && (drained = awaitReply(deadline, reply)) == Wait::replied) {
        }
        if (drained == Wait::timedOut) {
            return Outcome::failed;
        }
        if (drained == Wait::lost) {
            continue;
        }
        request.sequence = nextSequence_++;
        sent = send(request, payload);
        if (!sent && socket_) {
            return Outcome::failed; // a worker that stopped reading
        }
    }
    if (!sent) {
        return Outcome::failed;
    }
    pending_.push_back(Pending{request.sequence, {}});
    switch (awaitReply(deadline, reply)) {
    case Wait::replied:
        return Outcome::answered;
    case Wait::timedOut:
        return Outcome::late;
    case Wait::lost:
        break;
    }
    return Outcome::failed;
}

// Sends a request that no caller waits for; its reply is read before the
// next call's.
bool ProbeFiles::post(ProbeRequest& request, std::span<const char> payload, std::string lostPath) {
    request.sequence = nextSequence_++;
    if (!send(request, payload)) {
        return false;
    }
    if (!lostPath.empty()) {
        lostPaths_.insert(lostPath);
    }
    pending_.push_back(Pending{request.sequence, std::move(lostPath)});
    return true;
}

bool ProbeFiles::send(const ProbeRequest& request, std::span<const char> payload) {
    iovec parts[2] = {{const_cast<ProbeRequest*>(&request), sizeof request},
                      {const_cast<char*>(payload.data()), payload.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = payload.empty() ? 1 : 2;
    ssize_t sent = -1;
    while ((sent = ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 &&
           errno == EINTR) {
    }
    if (sent >= 0) {
        return true;
    }
    // A full socket means a worker that stopped reading; any other failure
    // one that is gone.
    if (errno != EAGAIN) {
        workerLost();
    }
    return false;
}

// The reply to the oldest request still unanswered, by the deadline.
ProbeFiles::Wait ProbeFiles::awaitReply(Clock::time_point deadline, ProbeReply& reply) {
    pollfd readable{socket_.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&readable, 1, millisecondsUntil(deadline));
        if (ready > 0) {
            break;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return Wait::timedOut;
        }
        if (ready < 0 && errno != EINTR) {
            workerLost();
            return Wait::lost;
        }
    }
    ssize_t got = -1;
    while ((got = ::recv(socket_.get(), &reply, sizeof reply, MSG_DONTWAIT)) < 0 &&
           errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof reply) || reply.sequence != pending_.front().sequence) {
        workerLost();
        return Wait::lost;
    }
    const Pending answered = std::move(pending_.front());
    pending_.pop_front();
    if (!answered.lostPath.empty()) {
        lostPaths_.erase(lostPaths_.find(answered.lostPath));
    }
    return Wait::replied;
}

// A probe's file whose deadline passed: the worker closes it if it is still
// open, and removes it if it made it and the name still stands for it, once
// the call it is in returns. Until then the delete of its name fails at once.
void ProbeFiles::letGo(int handle, const ProbeFile& file) {
    if (!socket_) {
        return;
    }
    ProbeRequest request;
    request.op = ProbeOp::discard;
    request.handle = handle;
    request.made = file.made ? 1 : 0;
    request.device = file.device;
    request.inode = file.inode;
    post(request, file.path, file.path);
}

void ProbeFiles::letGoOfOpenFile(int handle) {
    auto file = open_.extract(handle);
    if (!file.empty()) {
        letGo(handle, file.mapped());
    }
}

// The worker undoes the create it is in once that returns: the file it
// opened is closed, and removed if it made it.
void ProbeFiles::letGoOfLateCreate() {
    if (!socket_) {
        return;
    }
    ProbeRequest request;
    request.op = ProbeOp::discard;
    request.handle = kLastCreate;
    post(request, {}, {});
}

bool ProbeFiles::startWorker() {
    reapEnded();
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        becomeWorker(theirs.get(), workerBuffer_.get(), options_.beforeStep);
    }
    socket_ = std::move(ours);
    pid_ = child;
    pidFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    return true;
}

// The worker ended or broke the exchange: whatever it held is gone with it.
// Calls on its files fail; the next create starts another worker. The files
// made here are not its and stay.
void ProbeFiles::workerLost() {
    socket_.reset();
    pidFd_.reset();
    pending_.clear();
    std::erase_if(open_, [](const auto& entry) { return !entry.second.here; });
    if (justClosed_ && !justClosed_->here) {
        justClosed_.reset();
    }
    lostPaths_.clear();
    if (pid_ > 0) {
        // It may still be running after a reply out of order; it is ours, and
        // not yet reaped, so the pid is still its own.
        ::kill(pid_, SIGKILL);
        ended_.push_back(pid_);
    }
    pid_ = 0;
    reapEnded();
}

void ProbeFiles::reapEnded() {
    std::erase_if(ended_, [](pid_t worker) {
        int status = 0;
        const pid_t reaped = ::waitpid(worker, &status, WNOHANG);
        return reaped == worker || (reaped < 0 && errno == ECHILD);
    });
}

} // namespace pelmar::linuxsys
