// Reading a file whole through a descriptor: the profile's INI files, the
// mount table, a process's status.
#pragma once

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <unistd.h>

namespace pelmar {

// Reads fd from where it stands to its end into buffer, replacing what it
// held and reusing its capacity; on failure the buffer is emptied and the
// system's error given back. expectedSize (a regular file's size) lets the
// usual case of a file that does not grow while it is read take one
// allocation: room for it and a byte more, where the end is seen.
inline std::error_code readToEnd(int fd, std::string& buffer, std::size_t expectedSize = 0) {
    constexpr std::size_t chunk = 4096;
    std::size_t used = 0;
    buffer.resize(std::max({buffer.capacity(), expectedSize + 1, chunk}));
    for (;;) {
        if (used == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const std::error_code error(errno, std::generic_category());
            buffer.clear();
            return error;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    buffer.resize(used);
    return {};
}

} // namespace pelmar
