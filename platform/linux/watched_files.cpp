// Reading small system texts, and telling when one must be read again.
#include "watched_files.h"

#include "whole_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace pelmar::linuxsys {

bool readWholeFile(const std::string& path, std::string& buffer) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        buffer.clear();
        return false;
    }
    return !readToEnd(file.get(), buffer);
}

bool MountTableWatch::needsReading(const std::string& path) {
    if (path != path_) {
        table_.reset();
        path_ = path;
        current_ = false;
        fileWatch_ = FileWatch(settleTime_);
    }
    if (!table_ && !current_) {
        openIfOnProc();
    }
    if (table_) {
        return !current_ || pollShowsChange();
    }
    // Asked every time, so that the watch holds the stamp of what is read.
    const bool changed = fileWatch_.needsReading(path_);
    return changed || !current_;
}

bool MountTableWatch::read(std::string& buffer) {
    if (table_) {
        current_ = ::lseek(table_.get(), 0, SEEK_SET) == 0 && !readToEnd(table_.get(), buffer);
    } else {
        current_ = readWholeFile(path_, buffer);
    }
    if (!current_) {
        buffer.clear();
        table_.reset(); // opened again at the next question
    }
    return current_;
}

void MountTableWatch::openIfOnProc() {
    UniqueFd table(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    struct statfs fileSystem {};
    if (table && ::fstatfs(table.get(), &fileSystem) == 0 &&
        fileSystem.f_type == PROC_SUPER_MAGIC) {
        table_ = std::move(table);
    }
}

bool MountTableWatch::pollShowsChange() const {
    pollfd watch{table_.get(), POLLPRI, 0};
    if (::poll(&watch, 1, 0) < 0) {
        return true; // when in doubt, read again
    }
    return (watch.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
}

} // namespace pelmar::linuxsys
