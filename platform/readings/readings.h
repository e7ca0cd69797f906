// The system readings behind KERNEL and DOS: the real ones come from Linux
// (platform/linux), scripted ones from platform/fake for tests. Every KERNEL
// and DOS operation that measures the system goes through the active readings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelmar {

// A file system's size and what of it is free to this user, in bytes.
struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
};

class SystemReadings {
public:
    virtual ~SystemReadings() = default;

    // Milliseconds of a monotonic clock; GetTickCount takes the low 32 bits.
    virtual std::uint64_t monotonicMilliseconds() = 0;
    // Called by the message loop when nothing is left to wait for but a
    // timer due at the given reading of the clock: a clock that can be moved
    // on (a test's) moves there and answers true, so the loop goes on at
    // once; the real clock answers false and the loop sleeps until then.
    virtual bool skipIdleTimeTo(std::uint64_t /*milliseconds*/) { return false; }

    virtual std::uint64_t availableMemoryBytes() = 0;
    virtual std::uint64_t largestFreeBlockBytes() = 0;
    virtual unsigned runningTasks() = 0;

    // The directories the drive letters stand for when SYSTEM.INI does not
    // name them: C:'s first, then D:'s, and so on.
    virtual std::vector<std::string> driveDirectories() = 0;
    // The size of the file system that holds directory; empty when it cannot
    // be asked.
    virtual std::optional<DiskSpace> diskSpace(const std::string& directory) = 0;
    // A sample tick asks about its drives one after another, and all of
    // them together are to wait no longer than one. Before the first
    // question of a tick the caller names the directories it expects to ask
    // about: whatever must be asked off the calling thread is asked at once,
    // and until endDiskRound every diskSpace waits only for what is left of
    // one deadline counted from here. Readings that answer at once need
    // neither.
    virtual void askDiskSpaceAhead(const std::vector<std::string>& /*directories*/) {}
    virtual void endDiskRound() {}

    // Files: a small descriptor on success, -1 on failure.
    virtual int createFile(const std::string& path) = 0;
    virtual long writeFile(int fd, std::span<const char> bytes) = 0;
    virtual int closeFile(int fd) = 0;
    virtual bool deleteFile(const std::string& path) = 0;
};

// The installed readings: the start-up installs the Linux ones, a test the
// fake ones. Until something is installed every reading fails.
SystemReadings& readings();
// Installs readings for the rest of the process (or until the next call);
// null uninstalls them.
void installReadings(std::unique_ptr<SystemReadings> replacement);
// How many times readings were installed (or uninstalled). Whoever keeps
// what it learnt from the readings (which drives a turn asked about) keeps
// this count with it: another count means other readings, another machine.
std::uint64_t readingsInstallCount();

} // namespace pelmar
