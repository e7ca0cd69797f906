#include "file_replace.h"

#include "file_operations.h"
#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace pelmar {

namespace {

LockWaiter lockWaiter;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

void waitBetweenTries(std::chrono::milliseconds step) {
    if (lockWaiter) {
        lockWaiter(step);
    } else {
        std::this_thread::sleep_for(step);
    }
}

// A wait for a held lock. The wait blocks in flock on a thread of its own,
// where the kernel queues it with the other waiters as any blocking writer
// is queued, while the caller sleeps in steps and may give up at its
// deadline. A wait given up on stays blocked until the lock comes free, then
// drops the lock at once.
struct LockWait {
    std::mutex mutex;
    bool done = false;      // flock returned
    bool abandoned = false; // the caller gave up waiting
    std::error_code error;
    UniqueFd fd;
};

// The waits given up on that are still blocked, by lock file.
struct OutstandingWaits {
    std::mutex mutex;
    std::map<fs::path, std::shared_ptr<LockWait>> byLockFile;
};

// Never destroyed: a wait given up on may still be blocked on its own thread
// when the process exits, and forgets itself here when the lock comes free,
// which may be while the exit runs the destructors of statics.
OutstandingWaits& outstanding() {
    static auto* const waits = new OutstandingWaits; // NOLINT(cppcoreguidelines-owning-memory)
    return *waits;
}

bool isWaitOutstanding(const fs::path& lockFile) {
    const std::lock_guard guard(outstanding().mutex);
    return outstanding().byLockFile.contains(lockFile);
}

void forgetWait(const fs::path& lockFile, const std::shared_ptr<LockWait>& wait) {
    const std::lock_guard guard(outstanding().mutex);
    auto& waits = outstanding().byLockFile;
    const auto found = waits.find(lockFile);
    if (found != waits.end() && found->second == wait) {
        waits.erase(found);
    }
}

void blockForLock(const fs::path& lockFile, const std::shared_ptr<LockWait>& wait, int fd) {
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    const std::error_code error = result == 0 ? std::error_code{} : lastError();
    bool abandoned = false;
    {
        const std::lock_guard guard(wait->mutex);
        wait->done = true;
        wait->error = error;
        abandoned = wait->abandoned;
        if (abandoned) {
            wait->fd.close(); // releases the lock nobody waits for any more
        }
    }
    if (abandoned) {
        forgetWait(lockFile, wait);
    }
}

// Tries a held lock again a few times, a step apart.
bool retryBriefly(int fd, std::error_code& ec) {
    constexpr int kTries = 2;
    for (int i = 0; i < kTries; ++i) {
        waitBetweenTries(FileLock::step);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ec.clear();
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ec = lastError();
            return false;
        }
    }
    ec = std::make_error_code(std::errc::resource_unavailable_try_again);
    return false;
}

std::optional<UniqueFd> waitForLock(const fs::path& lockFile, UniqueFd fd,
                                    std::chrono::milliseconds patience, std::error_code& ec) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    auto wait = std::make_shared<LockWait>();
    const int raw = fd.get();
    wait->fd = std::move(fd);
    {
        // Listed before the thread starts, so that a wait given up on is
        // always found until its thread has forgotten it.
        const std::lock_guard guard(outstanding().mutex);
        outstanding().byLockFile[lockFile] = wait;
    }
    std::thread(blockForLock, lockFile, wait, raw).detach();
    for (;;) {
        {
            const std::lock_guard guard(wait->mutex);
            const bool late = Clock::now() >= deadline;
            if (wait->done || late) {
                if (!wait->done) {
                    wait->abandoned = true;
                    ec = std::make_error_code(std::errc::resource_unavailable_try_again);
                    return std::nullopt;
                }
                forgetWait(lockFile, wait);
                if (wait->error) {
                    ec = wait->error;
                    return std::nullopt;
                }
                ec.clear();
                return std::move(wait->fd);
            }
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        waitBetweenTries(std::clamp(left, std::chrono::milliseconds(1), FileLock::step));
    }
}

// The names of replaceFile's temporary files: the target's name after a dot,
// then a mark no user would give a file of their own, then the six letters
// or digits mkostemp makes. Nothing else matches: a backup or a copy beside
// WIN.INI keeps its name and stays.
std::string temporaryPrefix(const fs::path& target) {
    return hiddenNameFor(target, ".pelmar-write.");
}

// A writer spends milliseconds, or seconds on a slow disk, between its last
// change to its temporary file and the rename; one left untouched this long
// belongs to no writer any more.
constexpr std::chrono::minutes kLongestWrite{10};

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    constexpr std::size_t kRandomPart = 6;
    if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix)) {
        return false;
    }
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

void applyAttributes(int fd, const FileAttributes& attributes, std::error_code& ec) {
    if (::fchmod(fd, static_cast<mode_t>(attributes.mode)) != 0) {
        ec = lastError();
        return;
    }
    if (attributes.owner) {
        // Only the superuser may give a file to another user; for anyone
        // else the new file already has the writer as its owner, and a
        // refusal here changes nothing worth failing the write for.
        [[maybe_unused]] const int refused =
            ::fchown(fd, attributes.owner->uid, attributes.owner->gid);
    }
}

// The rename is only durable once the directory is on disk too. Some file
// systems cannot sync a directory; the new file is in place either way, so
// this is done as well as the system allows and not reported.
void syncDirectory(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

fs::path directoryOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

} // namespace

std::string hiddenNameFor(const fs::path& file, std::string_view mark) {
    // Appended piece by piece: a literal added in front of a string is an
    // insert at its start, which GCC's optimiser reports as an overlapping
    // copy.
    std::string name = ".";
    name += file.filename().string();
    name += mark;
    return name;
}

void setLockWaiter(LockWaiter waiter) {
    lockWaiter = std::move(waiter);
}

std::optional<FileLock> FileLock::acquire(const fs::path& lockFile,
                                          std::chrono::milliseconds patience, std::error_code& ec) {
    // Never opened unless it is a regular file: a FIFO put in its place
    // keeps a writer blocked on it blocked, and a device is not touched.
    struct stat status {};
    UniqueFd fd = openOrCreateRegularFile(lockFile.string(), O_RDONLY, 0600, status, ec);
    if (!fd) {
        return std::nullopt;
    }
    int result = 0;
    while ((result = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        ec.clear();
        return FileLock(std::move(fd));
    }
    if (errno != EWOULDBLOCK) {
        ec = lastError();
        return std::nullopt;
    }
    // A wait given up on earlier is still blocked: the holder is stuck, and
    // this writer gives it only a few more tries (enough for the lock that
    // was just let go, which the earlier wait drops at once).
    if (isWaitOutstanding(lockFile)) {
        if (retryBriefly(fd.get(), ec)) {
            return FileLock(std::move(fd));
        }
        return std::nullopt;
    }
    if (patience <= patience.zero()) {
        ec = std::make_error_code(std::errc::resource_unavailable_try_again);
        return std::nullopt;
    }
    auto taken = waitForLock(lockFile, std::move(fd), patience, ec);
    if (!taken) {
        return std::nullopt;
    }
    return FileLock(std::move(*taken));
}

namespace {

// Whether the file with this status is a temporary file left by a writer of
// this user that died: a regular file of ours that no writer has touched for
// longer than any write takes.
bool isStaleTemporary(const struct stat& status) {
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        return false;
    }
    return secondsSince(status.st_mtim.tv_sec) > std::chrono::seconds(kLongestWrite).count();
}

} // namespace

void removeStaleTemporaries(const fs::path& target) {
    const fs::path dir = directoryOf(target);
    const std::string prefix = temporaryPrefix(target);
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) {
        return;
    }
    // The names are looked at and removed relative to dirFd, the folder
    // that was opened.
    std::vector<std::string> stale;
    {
        const UniqueDir listing = listingOf(dirFd);
        if (!listing) {
            return;
        }
        while (const dirent* entry = ::readdir(listing.get())) {
            if (isTemporaryName(entry->d_name, prefix)) {
                stale.emplace_back(entry->d_name);
            }
        }
    }
    for (const auto& name : stale) {
        struct stat status {};
        if (::fstatat(dirFd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            isStaleTemporary(status)) {
            ::unlinkat(dirFd.get(), name.c_str(), 0);
        }
    }
}

std::optional<ExistingFile> readExistingFile(const fs::path& file, std::error_code& ec) {
    FileOperations& operations = fileOperations();
    struct stat status {};
    const UniqueFd fd = operations.openForReading(file, status, ec);
    if (!fd) {
        return std::nullopt;
    }
    ExistingFile existing;
    existing.attributes.mode = status.st_mode & 07777;
    existing.attributes.owner = FileOwner{status.st_uid, status.st_gid};
    existing.stamp = stampFrom(status);
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    if ((ec = operations.readToEnd(fd.get(), existing.text, size))) {
        return std::nullopt;
    }
    ec.clear();
    return existing;
}

std::error_code checkWritable(const fs::path& file, const FileAttributes& attributes) {
    if ((attributes.mode & 0222) == 0) {
        return std::make_error_code(std::errc::permission_denied);
    }
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        return lastError();
    }
    return {};
}

std::error_code replaceFile(const fs::path& target, std::string_view text,
                            const FileAttributes& attributes) {
    FileOperations& operations = fileOperations();
    const fs::path dir = directoryOf(target);
    std::string pattern = (dir / (temporaryPrefix(target) + "XXXXXX")).string();
    std::error_code ec;
    UniqueFd fd = operations.createTemporary(pattern, ec);
    if (!fd) {
        return ec;
    }
    TemporaryFile temporary(pattern);

    applyAttributes(fd.get(), attributes, ec);
    if (ec) {
        return ec;
    }
    if ((ec = operations.write(fd.get(), text))) {
        return ec;
    }
    if ((ec = operations.sync(fd.get()))) {
        return ec;
    }
    if ((ec = operations.close(fd))) {
        return ec;
    }
    if ((ec = operations.rename(temporary.path(), target))) {
        return ec;
    }
    temporary.keep();
    syncDirectory(dir);
    return {};
}

} // namespace pelmar
