// The owners of a file descriptor and of a folder listing: closed when the
// owner goes, moved but never copied.
#pragma once

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace pelmar {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes what is owned (its result unheard) and owns fd instead.
    void reset(int fd = -1) {
        static_cast<void>(close());
        fd_ = fd;
    }
    // Closes now and reports what close said: some file systems report a
    // failed write only here. Linux releases the descriptor even when close
    // fails, so it is never closed twice.
    std::error_code close() {
        if (fd_ < 0) {
            return {};
        }
        if (::close(release()) == 0) {
            return {};
        }
        return {errno, std::generic_category()};
    }

private:
    int fd_ = -1;
};

struct DirCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

// A folder listing (readdir's stream), closed with the descriptor it reads
// when the owner goes.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A listing of the folder that folder is open on. It reads a descriptor of
// its own, so that folder stays open for looking at and removing the names
// listed relative to it; null when no listing can be made.
inline UniqueDir listingOf(const UniqueFd& folder) {
    UniqueFd own(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!own) {
        return nullptr;
    }
    UniqueDir listing(::fdopendir(own.get()));
    if (listing) {
        static_cast<void>(own.release()); // the listing owns it now
    }
    return listing;
}

} // namespace pelmar
