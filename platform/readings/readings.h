// The system readings behind KERNEL and DOS: the real ones come from Linux
// (platform/linux), scripted ones from platform/fake for tests. Every KERNEL
// and DOS operation that measures the system goes through the active readings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pelmar {

struct DiskClusters {
    std::uint16_t sectorsPerCluster = 0;
    std::uint16_t availableClusters = 0;
    std::uint16_t bytesPerSector = 0;
    std::uint16_t totalClusters = 0;
};

class SystemReadings {
public:
    virtual ~SystemReadings() = default;

    // Milliseconds of a monotonic clock; GetTickCount takes the low 32 bits.
    virtual std::uint64_t monotonicMilliseconds() = 0;
    // A simulated clock is moved on by the message loop instead of sleeping
    // when nothing but a timer is pending; a real clock is never moved.
    virtual bool isSimulatedClock() const { return false; }
    virtual void advanceClockTo(std::uint64_t /*milliseconds*/) {}

    virtual std::uint64_t availableMemoryBytes() = 0;
    virtual std::uint64_t largestFreeBlockBytes() = 0;
    virtual unsigned runningTasks() = 0;

    // Drive numbers as DOS counts them: 1 is A:, 3 is C:. Empty when the
    // drive cannot be queried.
    virtual std::optional<DiskClusters> diskFree(unsigned driveNumber) = 0;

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

} // namespace pelmar
