// Telling when a file read before must be read again, with one stat per
// question: for SYSTEM.INI (KERNEL) and a mount table that is not on /proc
// (the Linux readings).
#pragma once

#include "file_stamp.h"

#include <chrono>
#include <optional>
#include <string>

namespace pelmar {

class FileWatch {
public:
    // The settle time every file stamp is held to, unless a test wants none.
    static constexpr std::chrono::seconds defaultSettleTime = fileSettleTime;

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
        settled_ = stamp.isSettled(settleTime_);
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
    std::chrono::seconds settleTime_;
    std::string path_;
    std::optional<FileStamp> stamp_;
    bool settled_ = false;
    bool rereadUnderSameStamp_ = false;
};

} // namespace pelmar
