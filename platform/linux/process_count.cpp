// Counting processes by the link count of a kept /proc descriptor, and
// with getdents64 on it to learn and check what the link count adds.
#include "process_count.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmar::linuxsys {

namespace {

// The pid namespace every other one descends from has this fixed inode
// number, which /proc/PID/ns/pid names.
constexpr std::string_view initialPidNamespace = "pid:[4026531836]";

// Readings taken at once by the first count, to learn the difference.
constexpr int startReadings = 8;

// Room for a few thousand entries per getdents64 call.
constexpr std::size_t entryBufferSize = 128 * 1024;

bool isNumericName(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

ProcessCount::ProcessCount(const std::filesystem::path& procRoot,
                           std::chrono::milliseconds checkInterval)
    : procRoot_(procRoot.string()), checkInterval_(checkInterval) {}

std::optional<unsigned> ProcessCount::count() {
    if (!showsEveryProcess()) {
        return list();
    }
    if (difference_ && std::chrono::steady_clock::now() < nextCheck_) {
        if (const auto counted = countByLinks()) {
            return counted;
        }
        difference_.reset(); // the link count failed or makes no sense: learnt again
    }
    if (difference_ && !stillShowsEveryProcess()) {
        difference_.reset();
        return list();
    }
    // At the start a few readings at once, so that a busy moment does not
    // leave the first ticks listing; later one reading per count, which
    // lists no more than the count would without the link count.
    const int readings = started_ ? 1 : startReadings;
    started_ = true;
    return learn(readings);
}

std::optional<unsigned> ProcessCount::countByLinks() {
    const std::optional<std::int64_t> links = linkCount();
    if (!links || *links < *difference_ ||
        *links - *difference_ > std::numeric_limits<unsigned>::max()) {
        return std::nullopt;
    }
    return static_cast<unsigned>(*links - *difference_);
}

// Takes up to readings readings, until two in a row agree on the difference
// (or, when it is learned, until one confirms it); the count is the last
// listing.
std::optional<unsigned> ProcessCount::learn(int readings) {
    std::optional<unsigned> listed;
    for (int i = 0; i < readings; ++i) {
        const Reading reading = read();
        listed = reading.listed;
        if (!listed) {
            difference_.reset();
            lastDifference_.reset();
            return std::nullopt;
        }
        if (!reading.difference) {
            continue; // a process came or went: this reading tells nothing
        }
        if (difference_ && *reading.difference != *difference_) {
            difference_.reset(); // a check that disagrees
        } else if (!difference_ && lastDifference_ == reading.difference) {
            difference_ = reading.difference;
        }
        lastDifference_ = reading.difference;
        if (difference_) {
            nextCheck_ = std::chrono::steady_clock::now() + checkInterval_;
            return listed;
        }
    }
    return listed;
}

ProcessCount::Reading ProcessCount::read() {
    const std::optional<std::int64_t> before = linkCount();
    const std::optional<unsigned> listed = list();
    const std::optional<std::int64_t> after = linkCount();
    if (!listed || !before || before != after || *before < *listed) {
        return Reading{listed, std::nullopt};
    }
    return Reading{listed, *before - *listed};
}

// The link count of the /proc folder, from its kept descriptor (the kernel
// works it out at every fstat, as at every stat of the path).
std::optional<std::int64_t> ProcessCount::linkCount() {
    if (!directory_ && !openDirectory()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(directory_.get(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_nlink);
}

// At a check: whether /proc was mounted again meanwhile with options that
// hide processes (its namespace stays what it was).
bool ProcessCount::stillShowsEveryProcess() {
    showsEveryProcess_.reset();
    return showsEveryProcess();
}

// Whether the link count may stand for this /proc's listing (the header
// says why). A process never changes its pid namespace, and a remount of
// /proc is rare, so this is asked at the start and again at each check.
bool ProcessCount::showsEveryProcess() {
    if (!showsEveryProcess_) {
        std::array<char, 64> link{};
        const std::string self = procRoot_ + "/self/";
        const ssize_t length = ::readlink((self + "ns/pid").c_str(), link.data(), link.size());
        const bool initial =
            length > 0 &&
            std::string_view(link.data(), static_cast<std::size_t>(length)) == initialPidNamespace;
        std::string text;
        const bool ownNamespace =
            initial && readWholeFile(self + "status", text) && namespacePidCount(text) == 1u;
        showsEveryProcess_ = ownNamespace && readWholeFile(self + "mounts", text) &&
                             !hidesOtherUsersProcesses(text, procRoot_);
    }
    return *showsEveryProcess_;
}

bool ProcessCount::openDirectory() {
    directory_ = UniqueFd(::open(procRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return static_cast<bool>(directory_);
}

// A process is a numeric folder; its entry's type answers without a stat
// where the file system gives it, and a link counts when it leads to a
// folder.
bool ProcessCount::isProcessEntry(const char* name, unsigned char type) const {
    if (!isNumericName(name) || (type != DT_DIR && type != DT_UNKNOWN && type != DT_LNK)) {
        return false;
    }
    if (type == DT_DIR) {
        return true;
    }
    struct stat status {};
    return ::fstatat(directory_.get(), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Lists the whole folder from its start, a buffer of entries per call. A
// process that ends meanwhile is simply not counted.
std::optional<unsigned> ProcessCount::list() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!directory_ && !openDirectory()) {
            return std::nullopt;
        }
        entries_.resize(entryBufferSize);
        unsigned count = 0;
        ssize_t got = ::lseek(directory_.get(), 0, SEEK_SET) == 0 ? 1 : -1;
        while (got > 0) {
            got = ::getdents64(directory_.get(), entries_.data(), entries_.size());
            for (ssize_t offset = 0; offset < got;) {
                const char* entry = entries_.data() + offset;
                unsigned short length = 0;
                unsigned char type = DT_UNKNOWN;
                std::memcpy(&length, entry + offsetof(dirent64, d_reclen), sizeof length);
                std::memcpy(&type, entry + offsetof(dirent64, d_type), sizeof type);
                if (isProcessEntry(entry + offsetof(dirent64, d_name), type)) {
                    ++count;
                }
                offset += length;
            }
        }
        if (got == 0) {
            return count;
        }
        directory_.reset(); // the descriptor failed: opened once more afresh
    }
    return std::nullopt;
}

} // namespace pelmar::linuxsys
