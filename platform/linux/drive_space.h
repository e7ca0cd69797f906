// The size and free space of a drive's directory, asked off the calling
// thread with a deadline: a network or FUSE mount that does not answer
// (statvfs blocks for as long as its server takes) must not stop the one
// thread the program runs on.
#pragma once

#include "readings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pelmar::linuxsys {

using SpaceAnswer = DiskSpace;

// statvfs of a directory: its size and the room left for an unprivileged
// user; empty when statvfs fails.
std::optional<SpaceAnswer> statvfsOf(const std::string& directory);

class DriveSpace {
public:
    using Ask = std::function<std::optional<SpaceAnswer>(const std::string& directory)>;

    // ask is the question put to the system (statvfsOf; tests give a slow
    // one); deadline how long a caller waits for its answer.
    DriveSpace(std::chrono::milliseconds deadline, Ask ask);
    DriveSpace(const DriveSpace&) = delete;
    DriveSpace& operator=(const DriveSpace&) = delete;
    ~DriveSpace();

    // The answer for directory if it comes within the deadline; empty when
    // it failed or is late. A directory whose question is still unanswered
    // is not asked again: its callers get an empty answer at once until the
    // outstanding question returns. Each directory has a worker thread of its
    // own, so one that hangs makes no other wait.
    std::optional<SpaceAnswer> space(const std::string& directory);

private:
    struct Worker;
    std::shared_ptr<Worker> workerFor(const std::string& directory);

    std::chrono::milliseconds deadline_;
    Ask ask_;
    std::map<std::string, std::shared_ptr<Worker>> workers_;
};

} // namespace pelmar::linuxsys
