// Scripted system readings for tests.
#include "fake_readings.h"

#include <algorithm>
#include <string_view>

namespace pelmar::fake {

bool FakeReadings::skipIdleTimeTo(std::uint64_t milliseconds) {
    // An earlier time leaves the clock where it is; no real waiting takes place.
    clockMilliseconds = std::max(clockMilliseconds, milliseconds);
    return true;
}

std::uint64_t FakeReadings::availableMemoryBytes() {
    if (memoryReadings.empty()) {
        return availableMemory;
    }
    // Copied out before the erase removes it. With readings {5, 3}, calls give 5, then 3, then
    // availableMemory.
    const auto next = memoryReadings.front();
    memoryReadings.erase(memoryReadings.begin());
    return next;
}

namespace {

constexpr std::string_view drivePrefix = "/fake/drive-";

} // namespace

// Drive 3 becomes "/fake/drive-3"; diskSpace reads the number back from the same prefix.
std::string driveDirectoryOf(unsigned driveNumber) {
    return std::string(drivePrefix) + std::to_string(driveNumber);
}

std::vector<std::string> FakeReadings::driveDirectories() {
    if (!machineDrives.empty()) {
        return machineDrives;
    }
    std::vector<std::string> directories;
    for (unsigned number = 3; number <= 26; ++number) {
        directories.push_back(driveDirectoryOf(number));
    }
    return directories;
}

std::optional<DiskSpace> FakeReadings::diskSpace(const std::string& directory) {
    // Recorded before any lookup, so failed questions show up too. A match in directorySpaces
    // answers first and leaves queriedDrives alone.
    queriedDirectories.push_back(directory);
    if (const auto space = directorySpaces.find(directory); space != directorySpaces.end()) {
        return space->second;
    }
    if (!directory.starts_with(drivePrefix)) {
        return std::nullopt;
    }
    // Expects digits after the prefix, as std::stoul throws without them.
    const auto number = static_cast<unsigned>(std::stoul(directory.substr(drivePrefix.size())));
    queriedDrives.push_back(number);
    const auto drive = drives.find(number);
    if (drive == drives.end()) {
        return std::nullopt;
    }
    const DiskClusters& clusters = drive->second;
    // Widened to 64 bits before multiplying. With 8 sectors of 512 bytes a cluster is 4096 bytes,
    // so 1000 clusters make 4,096,000.
    const std::uint64_t cluster =
        std::uint64_t{clusters.sectorsPerCluster} * clusters.bytesPerSector;
    return DiskSpace{clusters.totalClusters * cluster, clusters.availableClusters * cluster};
}

int FakeReadings::createFile(const std::string& path) {
    // A scripted failure leaves no descriptor and no entry in createdFiles.
    if (failFileCreation) {
        return -1;
    }
    const int fd = nextDescriptor++;
    openDescriptors.insert(fd);
    ++openFiles;
    createdFiles.push_back(path);
    existingFiles.insert(path);
    return fd;
}

long FakeReadings::writeFile(int fd, std::span<const char> bytes) {
    if (!openDescriptors.contains(fd)) {
        return -1;
    }
    // Only the size is kept, summed over all files; the contents are dropped.
    bytesWritten += bytes.size();
    return static_cast<long>(bytes.size());
}

int FakeReadings::closeFile(int fd) {
    // Closing a descriptor twice fails here, so the count and the clock change once per file.
    if (openDescriptors.erase(fd) == 0) {
        return -1;
    }
    --openFiles;
    // Writing the file took this long.
    clockMilliseconds += probeMilliseconds;
    return 0;
}

bool FakeReadings::deleteFile(const std::string& path) {
    // Attempts are logged even when the file does not exist and the result is false.
    deletedFiles.push_back(path);
    return existingFiles.erase(path) > 0;
}

FakeReadings& install() {
    auto fresh = std::make_unique<FakeReadings>();
    // Taken before the pointer is moved away; the object itself stays at the same address.
    FakeReadings& installed = *fresh;
    installReadings(std::move(fresh));
    return installed;
}

} // namespace pelmar::fake
