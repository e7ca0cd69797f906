// Opening a regular file without opening anything else. An open of a FIFO
// that stands where a file is expected releases a writer blocked on it (or
// blocks the caller), and an open of a device calls its driver; a check of
// the type after the open comes too late for both. Here the path is first
// opened as a mere reference (O_PATH), which opens nothing, its type is
// read from that reference, and only a regular file is then opened for real,
// through the reference (/proc/self/fd), so the file checked is the one
// opened even when its name is replaced meanwhile.
//
// Two forms: openRegularFile and openOrCreateRegularFile report a
// std::error_code; makeOrOpenRegularFile is made of system calls only, with no
// allocation, so that a forked child of a threaded process may use it.

#pragma once

#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pelmar {

struct OpenedRegularFile {
    UniqueFd fd;           // open with the access asked for; not open on failure
    struct stat status {}; // of the open file
    bool made = false;     // nothing was there: this call made the file (even if it failed later)
    // errno of a failure: EISDIR for a directory, ELOOP for a symbolic link,
    // EINVAL for another kind of file (FIFO, device, socket), EACCES for a
    // regular file that accepts refused; whatever open said otherwise.
    int error = 0;
};

namespace regular_file_detail {

// "/proc/self/fd/N" for fd, into a buffer of 32 characters.
inline void procPathOf(int fd, char (&path)[32]) {
    constexpr char prefix[] = "/proc/self/fd/";
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + fd % 10);
        fd /= 10;
    } while (fd > 0 && count < 11);
    int at = 0;
    for (const char c : prefix) {
        if (c != '\0') {
            path[at++] = c;
        }
    }
    while (count > 0) {
        path[at++] = digits[--count];
    }
    path[at] = '\0';
}

inline int errorForKind(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EISDIR;
    }
    return S_ISLNK(mode) ? ELOOP : EINVAL;
}

} // namespace regular_file_detail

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
    char path[32];
    procPathOf(reference.get(), path);
    UniqueFd fd(
        ::open(path, (accessFlags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC | O_NOCTTY));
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

// Opens the regular file at path with access (O_RDONLY, O_WRONLY or O_RDWR;
// never O_CREAT or O_TRUNC, which are this function's to decide), making it
// with mode when nothing is there. A file that was there already is opened
// only when it is a regular file and accepts (when given) agrees from its
// status; it is not emptied. A name that disappears between the two steps
// (another process removing its own file of that name) is tried again, a
// few times.
inline OpenedRegularFile makeOrOpenRegularFile(const char* path, int access, mode_t mode,
                                               bool (*accepts)(const struct stat&) = nullptr) {
    constexpr int kept = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    OpenedRegularFile result;
    for (int attempt = 0; attempt < 3 && !result.fd; ++attempt) {
        result.fd.reset(::open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW | kept, mode));
        if (result.fd) {
            result.made = true;
            break;
        }
        if (errno != EEXIST) {
            result.error = errno;
            return result;
        }
        const UniqueFd place(::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!place) {
            if (errno == ENOENT) {
                continue;
            }
            result.error = errno;
            return result;
        }
        struct stat found {};
        if (::fstat(place.get(), &found) != 0) {
            result.error = errno;
            return result;
        }
        if (!S_ISREG(found.st_mode)) {
            result.error = regular_file_detail::errorForKind(found.st_mode);
            return result;
        }
        if (accepts != nullptr && !accepts(found)) {
            result.error = EACCES;
            return result;
        }
        char procPath[32];
        regular_file_detail::procPathOf(place.get(), procPath);
        result.fd.reset(::open(procPath, access | kept));
        if (!result.fd) {
            result.error = errno;
            return result;
        }
    }
    if (!result.fd) {
        result.error = ENOENT;
        return result;
    }
    // A file made here whose status cannot be read stays marked as made,
    // for the caller to remove.
    if (::fstat(result.fd.get(), &result.status) != 0) {
        result.error = errno;
        result.fd.reset();
    }
    return result;
}

} // namespace pelmar
