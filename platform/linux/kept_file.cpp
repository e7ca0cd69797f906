// Reading a file whole with pread on a descriptor kept open.
#include "kept_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pelmar::linuxsys {

bool KeptFile::read(std::string& buffer) {
    if (file_ && readOpen(buffer)) {
        return true;
    }
    // Never opened, or the descriptor stopped working: once more afresh.
    if (open() && readOpen(buffer)) {
        return true;
    }
    file_.reset();
    buffer.clear();
    return false;
}

bool KeptFile::open() {
    file_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    return static_cast<bool>(file_);
}

// One pread from the start into a buffer large enough for the whole text,
// so that a kernel text is one consistent snapshot; a buffer that came back
// full is doubled and the text read again.
bool KeptFile::readOpen(std::string& buffer) const {
    constexpr std::size_t smallest = 4096;
    buffer.resize(std::max(buffer.capacity(), smallest));
    for (;;) {
        const ssize_t got = ::pread(file_.get(), buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace pelmar::linuxsys
