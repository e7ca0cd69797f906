/*
 * Asks statvfs for a directory's space and hands such questions to workers, with one shared end
 * time while a round is open.
 */
#include "drive_space.h"

#include <sys/statvfs.h>

namespace pelmar::linuxsys {

std::optional<SpaceAnswer> statvfsOf(const std::string& directory) {
    struct statvfs status {};
    if (::statvfs(directory.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // Both counts are in f_frsize units; 64 bits keep 4096 * 2,000,000 = 8,192,000,000 from
    // wrapping.
    const auto unit = static_cast<std::uint64_t>(status.f_frsize);
    return SpaceAnswer{unit * status.f_blocks, unit * status.f_bavail};
}

DriveSpace::DriveSpace(std::chrono::milliseconds deadline, Ask ask)
    : deadline_(deadline), questions_(std::move(ask)) {}

void DriveSpace::startRound(const std::vector<std::string>& directories) {
    // Leftovers of an unclosed round go before new questions are put.
    endRound();
    roundEnds_ = Clock::now() + deadline_;
    for (const auto& directory : directories) {
        questions_.putAhead(directory);
    }
}

void DriveSpace::endRound() {
    if (roundEnds_) {
        questions_.giveUpUntaken();
        roundEnds_.reset();
    }
}

std::optional<SpaceAnswer> DriveSpace::space(const std::string& directory) {
    // Outside a round each call gets the full deadline.
    return questions_.answer(directory, roundEnds_.value_or(Clock::now() + deadline_));
}

} // namespace pelmar::linuxsys
