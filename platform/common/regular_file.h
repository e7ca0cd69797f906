// Opening a file by name only once it is known to be a regular file. Opening
// is not harmless for other kinds: it releases the reader waiting on a FIFO,
// starts some devices, and follows a symbolic link. So the name is first
// created exclusively (which never follows a link); when something is there
// already, it is taken without being opened (O_PATH), its type and status
// are looked at, and only a regular file is opened, through its
// /proc/self/fd entry, which is that very file whatever the name means by
// then.
//
// Made of system calls only, with no allocation: a forked child may use it.
#pragma once

#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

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

// Opens the regular file at path with access (O_RDONLY, O_WRONLY or O_RDWR;
// never O_CREAT or O_TRUNC, which are this function's to decide), making it
// with mode when nothing is there. A file that was there already is opened
// only when it is a regular file and accepts (when given) agrees from its
// status; it is not emptied. A name that disappears between the two steps
// (another process removing its own file of that name) is tried again, a
// few times.
inline OpenedRegularFile openRegularFile(const char* path, int access, mode_t mode,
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
