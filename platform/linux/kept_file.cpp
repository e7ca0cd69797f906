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
// full is doubled and the text read again. The text is read into space_,
// which keeps its size, and copied out: a buffer made large again at every
// reading would be filled with zeros first.
bool KeptFile::readOpen(std::string& buffer) {
    constexpr std::size_t smallest = 4096;
    if (space_.size() < smallest) {
        space_.resize(smallest);
    }
    for (;;) {
        const ssize_t got = ::pread(file_.get(), space_.data(), space_.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (static_cast<std::size_t>(got) < space_.size()) {
            buffer.assign(space_.data(), static_cast<std::size_t>(got));
            return true;
        }
        space_.resize(space_.size() * 2);
    }
}

} // namespace pelmar::linuxsys
