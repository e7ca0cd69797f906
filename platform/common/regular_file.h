// Opening a regular file without opening anything else. An open of a FIFO
// that stands where a file is expected releases a writer blocked on it (or
// blocks the caller), and an open of a device calls its driver; a check of
// the type after the open comes too late for both. Here the path is first
// opened as a mere reference (O_PATH), which opens nothing, its type is
// read from that reference, and only a regular file is then opened for real,
// through the reference (/proc/self/fd), so the file checked is the one
// opened even when its name is replaced meanwhile.
#pragma once

#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pelmar {

// What a symbolic link in the path's last place means.
enum class LastLink {
    follow, // the file it points to is opened
    refuse  // the open fails with too_many_symbolic_link_levels, as O_NOFOLLOW does
};

namespace regular_file_detail {

inline std::error_code lastError() {
    return {errno, std::generic_category()};
}

inline std::error_code notRegularError(mode_t mode) {
    if (S_ISDIR(mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (S_ISLNK(mode)) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    return std::make_error_code(std::errc::invalid_argument);
}

// Opens the file a reference names, with accessFlags (O_RDONLY, O_RDWR,
// O_TRUNC...). Without /proc there is no way to do so; that must not read as
// a missing file, which a writer would take for leave to start afresh.
inline UniqueFd reopen(const UniqueFd& reference, int accessFlags, std::error_code& ec) {
    const std::string path = "/proc/self/fd/" + std::to_string(reference.get());
    UniqueFd fd(::open(path.c_str(),
                       (accessFlags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        ec = errno == ENOENT ? std::make_error_code(std::errc::not_supported) : lastError();
    }
    return fd;
}

} // namespace regular_file_detail

// Opens path with accessFlags (O_RDONLY, O_WRONLY or O_RDWR, with O_TRUNC or
// O_APPEND as wanted) when it is a regular file, and fills in its status.
// Anything else is never opened: ec is no_such_file_or_directory for a missing
// file, is_a_directory for a directory, too_many_symbolic_link_levels for a
// refused link, invalid_argument for a FIFO, socket or device, and the
// system's error otherwise.
inline UniqueFd openRegularFile(const std::string& path, int accessFlags, LastLink link,
                                struct stat& status, std::error_code& ec) {
    const int referenceFlags = O_PATH | O_CLOEXEC | (link == LastLink::refuse ? O_NOFOLLOW : 0);
    const UniqueFd reference(::open(path.c_str(), referenceFlags));
    if (!reference) {
        ec = regular_file_detail::lastError();
        return {};
    }
    if (::fstat(reference.get(), &status) != 0) {
        ec = regular_file_detail::lastError();
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        ec = regular_file_detail::notRegularError(status.st_mode);
        return {};
    }
    UniqueFd fd = regular_file_detail::reopen(reference, accessFlags, ec);
    if (fd) {
        ec.clear();
    }
    return fd;
}

// As openRegularFile with a link refused, but a missing file is created first,
// with mode (less the umask) and this process as its owner. The creation is
// exclusive, so it makes a new regular file or fails; whatever else appears
// under the name meanwhile is looked at as above.
inline UniqueFd openOrCreateRegularFile(const std::string& path, int accessFlags, mode_t mode,
                                        struct stat& status, std::error_code& ec) {
    // A file removed between the two tries is tried again, a few times.
    constexpr int kTries = 3;
    for (int i = 0; i < kTries; ++i) {
        UniqueFd created(::open(
            path.c_str(),
            (accessFlags & ~O_TRUNC) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
        if (created) {
            if (::fstat(created.get(), &status) != 0) {
                ec = regular_file_detail::lastError();
                return {};
            }
            ec.clear();
            return created;
        }
        if (errno != EEXIST) {
            ec = regular_file_detail::lastError();
            return {};
        }
        UniqueFd existing = openRegularFile(path, accessFlags, LastLink::refuse, status, ec);
        if (existing || ec != std::errc::no_such_file_or_directory) {
            return existing;
        }
    }
    return {};
}

} // namespace pelmar
