// Scripted system readings for tests.
#include "fake_readings.h"

#include <algorithm>

namespace pelmar::fake {

bool FakeReadings::skipIdleTimeTo(std::uint64_t milliseconds) {
    clockMilliseconds = std::max(clockMilliseconds, milliseconds);
    return true;
}

std::uint64_t FakeReadings::availableMemoryBytes() {
    if (memoryReadings.empty()) {
        return availableMemory;
    }
    const auto next = memoryReadings.front();
    memoryReadings.erase(memoryReadings.begin());
    return next;
}

std::optional<DiskClusters> FakeReadings::diskFree(unsigned driveNumber) {
    queriedDrives.push_back(driveNumber);
    const auto drive = drives.find(driveNumber);
    if (drive == drives.end()) {
        return std::nullopt;
    }
    return drive->second;
}

int FakeReadings::createFile(const std::string& path) {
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
    bytesWritten += bytes.size();
    return static_cast<long>(bytes.size());
}

int FakeReadings::closeFile(int fd) {
    if (openDescriptors.erase(fd) == 0) {
        return -1;
    }
    --openFiles;
    // Writing the file took this long.
    clockMilliseconds += probeMilliseconds;
    return 0;
}

bool FakeReadings::deleteFile(const std::string& path) {
    deletedFiles.push_back(path);
    return existingFiles.erase(path) > 0;
}

FakeReadings& install() {
    auto fresh = std::make_unique<FakeReadings>();
    FakeReadings& installed = *fresh;
    installReadings(std::move(fresh));
    return installed;
}

} // namespace pelmar::fake
