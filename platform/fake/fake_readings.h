// Scripted system readings for tests. install() replaces the Linux readings
// with a fresh fake for the rest of the process; a test sets the fields it
// needs and reads back what the program did.
#pragma once

#include "readings.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelmar::fake {

struct FakeReadings : SystemReadings {
    // The clock. GetTickCount returns its low 32 bits, so a test can start it
    // just below 2^32 to see the count wrap.
    std::uint64_t clockMilliseconds = 1'000'000;
    // Milliseconds the clock moves on while the probe file is written: added
    // when the file is closed.
    std::uint64_t probeMilliseconds = 0;

    std::uint64_t availableMemory = 8ull << 20;
    // Counts handed out one per call, first to last, before availableMemory
    // answers again: for a test that needs successive calls to differ.
    std::vector<std::uint64_t> memoryReadings;
    std::uint64_t largestBlock = 4ull << 20;
    unsigned tasks = 20;
    // Keyed by DOS drive number (3 is C:); a drive not in the map cannot be
    // queried.
    std::map<unsigned, DiskClusters> drives;
    // Fail every file creation, as on a read-only directory.
    bool failFileCreation = false;

    // What the program did.
    std::vector<std::string> createdFiles;
    std::vector<std::string> deletedFiles;
    std::vector<unsigned> queriedDrives;
    std::size_t bytesWritten = 0;
    int openFiles = 0; // created and not yet closed

    // The fake's own book-keeping: the descriptors handed out and not yet
    // closed, the next one to hand out, and the files that exist.
    std::set<int> openDescriptors;
    int nextDescriptor = 3;
    std::set<std::string> existingFiles;

    std::uint64_t monotonicMilliseconds() override { return clockMilliseconds; }
    // Moves the clock on to milliseconds (never back).
    bool skipIdleTimeTo(std::uint64_t milliseconds) override;
    std::uint64_t availableMemoryBytes() override;
    std::uint64_t largestFreeBlockBytes() override { return largestBlock; }
    unsigned runningTasks() override { return tasks; }
    std::optional<DiskClusters> diskFree(unsigned driveNumber) override;
    int createFile(const std::string& path) override;
    long writeFile(int fd, std::span<const char> bytes) override;
    int closeFile(int fd) override;
    bool deleteFile(const std::string& path) override;
};

// Installs a fresh fake and returns it; it stays installed until the next
// install() or until installReadings(nullptr).
FakeReadings& install();

} // namespace pelmar::fake
