// Scripted system readings for tests. install() replaces the Linux readings
// with a fresh fake for the rest of the process; a test sets the fields it
// needs and reads back what the program did.
#pragma once

#include "disk_clusters.h"
#include "readings.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelmar::fake {

// A drive as DOS reports it, for scripting drives in the units the program
// reads them in.
using pelmar::DiskClusters;

// The directory that stands for the fake's drive (3 is C:).
std::string driveDirectoryOf(unsigned driveNumber);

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
    // The machine's drive directories stand for C: to Z:, as
    // driveDirectoryOf(number) (3 is C:); this map gives their sizes as DOS
    // would report them, and a drive not in it cannot be queried.
    std::map<unsigned, DiskClusters> drives;
    // The machine's drive directories when a test names them itself (C:'s
    // first); empty for driveDirectoryOf(3) to driveDirectoryOf(26). Their
    // sizes are in directorySpaces.
    std::vector<std::string> machineDrives;
    // Further directories that can be asked about (as a SYSTEM.INI may name
    // them), by path.
    std::map<std::string, DiskSpace> directorySpaces;
    // Fail every file creation, as on a read-only directory.
    bool failFileCreation = false;

    // What the program did.
    std::vector<std::string> createdFiles;
    std::vector<std::string> deletedFiles;
    std::vector<unsigned> queriedDrives;         // drives C: to Z: by number
    std::vector<std::string> queriedDirectories; // every directory asked about
    // The directories named ahead at the start of each round of drive
    // questions, and how many rounds ended.
    std::vector<std::vector<std::string>> roundsAskedAhead;
    unsigned endedRounds = 0;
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
    std::vector<std::string> driveDirectories() override;
    std::optional<DiskSpace> diskSpace(const std::string& directory) override;
    void askDiskSpaceAhead(const std::vector<std::string>& directories) override {
        roundsAskedAhead.push_back(directories);
    }
    void endDiskRound() override { ++endedRounds; }
    int createFile(const std::string& path) override;
    long writeFile(int fd, std::span<const char> bytes) override;
    int closeFile(int fd) override;
    bool deleteFile(const std::string& path) override;
};

// Installs a fresh fake and returns it; it stays installed until the next
// install() or until installReadings(nullptr).
FakeReadings& install();

} // namespace pelmar::fake
