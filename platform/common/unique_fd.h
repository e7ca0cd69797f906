// The owner of a file descriptor: closed when the owner goes, moved but never
// copied.
#pragma once

#include <cerrno>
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

} // namespace pelmar
