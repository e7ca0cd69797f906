#include "file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pelmar {

namespace {

std::optional<FileFault> injectedFault;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::error_code injected(FileStep step) {
    if (injectedFault && injectedFault->step == step) {
        return std::make_error_code(injectedFault->error);
    }
    return {};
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

std::error_code writeAll(int fd, std::string_view text) {
    if (auto ec = injected(FileStep::write)) {
        return ec;
    }
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code readAll(int fd, std::string& text) {
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        if (count == 0) {
            return {};
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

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

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    close();
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::error_code UniqueFd::close() {
    if (fd_ < 0) {
        return {};
    }
    // Linux releases the descriptor even when close fails, so it is never
    // closed twice.
    const int result = ::close(release());
    return result == 0 ? std::error_code{} : lastError();
}

std::optional<FileLock> FileLock::acquire(const fs::path& lockFile, std::error_code& ec) {
    UniqueFd fd(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        ec = lastError();
        return std::nullopt;
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            ec = lastError();
            return std::nullopt;
        }
    }
    ec.clear();
    return FileLock(std::move(fd));
}

std::optional<ExistingFile> readExistingFile(const fs::path& file, std::error_code& ec) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the reader.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        ec = lastError();
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        ec = lastError();
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        ec = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                          : std::errc::invalid_argument);
        return std::nullopt;
    }
    ExistingFile existing;
    existing.attributes.mode = status.st_mode & 07777;
    existing.attributes.owner = FileOwner{status.st_uid, status.st_gid};
    if ((ec = readAll(fd.get(), existing.text))) {
        return std::nullopt;
    }
    ec.clear();
    return existing;
}

fs::path resolveLinks(const fs::path& file, std::error_code& ec) {
    // As many links as the kernel itself follows before giving up.
    constexpr int kMaxLinks = 40;
    fs::path current = file;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                ec.clear();
                return current;
            }
            ec = lastError();
            return {};
        }
        if (!S_ISLNK(status.st_mode)) {
            ec.clear();
            return current;
        }
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            return {};
        }
        current = target.is_absolute() ? target : directoryOf(current) / target;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

std::error_code makeDirectories(const fs::path& dir) {
    fs::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        struct stat status {};
        if (::stat(prefix.c_str(), &status) == 0) {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return lastError();
        }
    }
    struct stat status {};
    if (::stat(dir.c_str(), &status) != 0) {
        return lastError();
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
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
    if (auto ec = injected(FileStep::createTemp)) {
        return ec;
    }
    const fs::path dir = directoryOf(target);
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file with O_EXCL, so it is always a new file of
    // our own, never something another process placed under that name.
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        return lastError();
    }
    TemporaryFile temporary(pattern);

    std::error_code ec;
    applyAttributes(fd.get(), attributes, ec);
    if (ec) {
        return ec;
    }
    if ((ec = writeAll(fd.get(), text))) {
        return ec;
    }
    if ((ec = injected(FileStep::sync))) {
        return ec;
    }
    if (::fsync(fd.get()) != 0) {
        return lastError();
    }
    if ((ec = injected(FileStep::close))) {
        return ec;
    }
    if ((ec = fd.close())) {
        return ec;
    }
    if ((ec = injected(FileStep::rename))) {
        return ec;
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        return lastError();
    }
    temporary.keep();
    syncDirectory(dir);
    return {};
}

void setFileFault(std::optional<FileFault> fault) {
    injectedFault = fault;
}

} // namespace pelmar
