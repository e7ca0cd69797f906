// Counting processes with getdents64 on a kept /proc descriptor, only when
// the count may have changed.
#include "process_count.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmar::linuxsys {

namespace {

// The pid namespace every other one descends from has this fixed inode
// number, which /proc/PID/ns/pid names.
constexpr std::string_view initialPidNamespace = "pid:[4026531836]";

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

ProcessCount::ProcessCount(const std::filesystem::path& procRoot)
    : procRoot_(procRoot.string()), loadavg_((procRoot / "loadavg").string()),
      stat_((procRoot / "stat").string()) {}

std::optional<unsigned> ProcessCount::count() {
    const std::optional<Key> key = readKey();
    if (key && key_ && *key == *key_) {
        return count_;
    }
    const std::optional<unsigned> listed = list();
    // The key was read before the listing: any change after it shows in the
    // next key, so the count is kept only for this key.
    key_ = listed ? key : std::nullopt;
    count_ = listed.value_or(0);
    return listed;
}

std::optional<ProcessCount::Key> ProcessCount::readKey() {
    if (!isInitialNamespace() || !loadavg_.read(text_)) {
        return std::nullopt;
    }
    const std::optional<TaskTotals> totals = parseLoadavgTasks(text_);
    if (!totals || !stat_.read(text_)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> created = parseForkCount(text_);
    if (!created) {
        return std::nullopt;
    }
    return Key{*totals, *created};
}

// Whether this process is in the initial pid namespace and the /proc is the
// one of its namespace (its NSpid has one pid), so that /proc lists every
// task the totals count. A process never changes its pid namespace, so this
// is asked once.
bool ProcessCount::isInitialNamespace() {
    if (!initialNamespace_) {
        std::array<char, 64> link{};
        const std::string self = procRoot_ + "/self/";
        const ssize_t length = ::readlink((self + "ns/pid").c_str(), link.data(), link.size());
        const bool initial =
            length > 0 &&
            std::string_view(link.data(), static_cast<std::size_t>(length)) == initialPidNamespace;
        initialNamespace_ =
            initial && readWholeFile(self + "status", text_) && namespacePidCount(text_) == 1u;
    }
    return *initialNamespace_;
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
