// The size and free space of a drive's directory, asked off the calling
// thread with a deadline: a network or FUSE mount that does not answer
// (statvfs blocks for as long as its server takes) must not stop the one
// thread the program runs on.
#pragma once

#include "off_thread_questions.h"
#include "readings.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::linuxsys {

using SpaceAnswer = DiskSpace;

// statvfs of a directory: its size and the room left for an unprivileged
// user; empty when statvfs fails.
std::optional<SpaceAnswer> statvfsOf(const std::string& directory);

class DriveSpace {
public:
    using Ask = OffThreadQuestions<SpaceAnswer>::Ask;

    // ask is the question put to the system (statvfsOf; tests give a slow
    // one); deadline how long a caller waits for its answer, or a round for
    // all of its answers.
    DriveSpace(std::chrono::milliseconds deadline, Ask ask);

    // A round is the questions of one sample tick, which asks about its
    // drives one after another. startRound puts the questions about
    // directories at once; until endRound (or the next startRound) every
    // space() waits only for what is left of one deadline counted from
    // startRound, so the tick as a whole waits no longer than one drive.
    void startRound(const std::vector<std::string>& directories);
    // Answers put ahead in the round and not asked for are given up.
    void endRound();

    // The answer for directory if it comes within the deadline (of the
    // round, when one is open); empty when it failed or is late. A directory
    // whose question is still unanswered is not asked again: its callers get
    // an empty answer at once until the outstanding question returns. Each
    // directory has a worker thread of its own, so one that hangs makes no
    // other wait.
    std::optional<SpaceAnswer> space(const std::string& directory);

private:
    using Clock = OffThreadQuestions<SpaceAnswer>::Clock;

    std::chrono::milliseconds deadline_;
    OffThreadQuestions<SpaceAnswer> questions_;
    std::optional<Clock::time_point> roundEnds_;
};

} // namespace pelmar::linuxsys
