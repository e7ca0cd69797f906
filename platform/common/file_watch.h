// Telling when a file read before must be read again, with one stat per
// question: for SYSTEM.INI (KERNEL) and a mount table that is not on /proc
// (the Linux readings).
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace pelmar {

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
    // stamped in the future (a clock set wrong, a copy from another machine).
    std::time_t ageSeconds() const {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec - std::max(modified.tv_sec, statusChanged.tv_sec);
    }

private:
    static bool sameTime(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

inline FileStamp stampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return FileStamp{true,           status.st_dev,  status.st_ino,
                     status.st_size, status.st_mtim, status.st_ctim};
}

class FileWatch {
public:
    // How long after its last change a file's times can still hide an edit:
    // most file systems stamp with a clock of a few milliseconds, FAT with
    // one of two seconds.
    static constexpr std::chrono::seconds defaultSettleTime{3};

    explicit FileWatch(std::chrono::seconds settleTime = defaultSettleTime)
        : settleTime_(settleTime) {}

    // True on the first question, when another path is asked about, when
    // the file's stamp differs from the one of the last true answer, and
    // while that stamp is not settled: too recent to rule out an edit since
    // (the file system's timestamps are coarse: an edit within the same tick
    // of its clock leaves the times as they were). The caller reads the file
    // after a true answer and tells readGave what it found.
    bool needsReading(const std::string& path) {
        const FileStamp stamp = stampOf(path);
        const bool sameStamp = path == path_ && stamp_ && *stamp_ == stamp;
        if (settled_ && sameStamp) {
            return false;
        }
        rereadUnderSameStamp_ = sameStamp;
        path_ = path;
        stamp_ = stamp;
        settled_ = isOldEnough(stamp);
        return true;
    }

    // Whether the reading after the last true answer gave the same content
    // as the one before it. A file stamped in the future never grows old
    // enough: it counts as settled once two readings in a row under the same
    // stamp gave the same content.
    void readGave(bool sameContentAsBefore) {
        if (!settled_ && rereadUnderSameStamp_ && sameContentAsBefore && stamp_->ageSeconds() < 0) {
            settled_ = true;
        }
    }

private:
    bool isOldEnough(const FileStamp& stamp) const {
        // A missing file is settled: one that appears changes the stamp.
        return !stamp.exists || stamp.ageSeconds() >= settleTime_.count();
    }

    std::chrono::seconds settleTime_;
    std::string path_;
    std::optional<FileStamp> stamp_;
    bool settled_ = false;
    bool rereadUnderSameStamp_ = false;
};

} // namespace pelmar
