// What tells one version of a file from another, and when that can be
// trusted: every part of the layer that keeps what it read of a file (the
// profile's sections, SYSTEM.INI's drives, a mount table that is not on
// /proc) asks these questions, and only these.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace pelmar {

// How long after its last change a file's times can still hide an edit:
// most file systems stamp with a clock of a few milliseconds, FAT with one
// of two seconds.
inline constexpr std::chrono::seconds fileSettleTime{3};

// Seconds from a file time (seconds of the real-time clock) to now;
// negative for a time in the future (a clock set wrong, a copy from another
// machine).
inline std::time_t secondsSince(std::time_t fileTime) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - fileTime;
}

// What stat tells about a file that changes whenever its content does: a
// file replaced has another inode, one written in place another size or
// modification time, and any change at all, even one that keeps the
// modification time, a new status-change time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec statusChanged{};

    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && sameTime(modified, other.modified) &&
               sameTime(statusChanged, other.statusChanged);
    }

    // Seconds from the later of the two times to now; negative for a file
    // stamped in the future.
    std::time_t ageSeconds() const {
        return secondsSince(std::max(modified.tv_sec, statusChanged.tv_sec));
    }

    // Whether a change after this stamp was taken is bound to change it.
    // The file system's clock is coarse: an edit within the same tick as
    // the last change, even one that then sets the modification time back,
    // can leave both times as they were. Once both times are older than the
    // coarsest tick, any change moves the status-change time on. A missing
    // file is settled: one that appears changes the stamp.
    bool isSettled(std::chrono::seconds settleTime = fileSettleTime) const {
        return !exists || ageSeconds() >= settleTime.count();
    }

private:
    static bool sameTime(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

inline FileStamp stampFrom(const struct stat& status) {
    return FileStamp{true,           status.st_dev,  status.st_ino,
                     status.st_size, status.st_mtim, status.st_ctim};
}

// The stamp of the file path names, links followed; a stamp of no file when
// it cannot be looked at.
inline FileStamp stampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return stampFrom(status);
}

} // namespace pelmar
