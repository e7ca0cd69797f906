// Drive letters and what DOS function 36h reports for them.
#include "linux_readings.h"

#include <algorithm>
#include <set>

namespace pelmar::linuxsys {

std::vector<std::string>
defaultDriveDirectories(const std::vector<MountEntry>& mounts,
                        const std::function<bool(const std::string&)>& isDirectory) {
    std::vector<std::string> directories{"/"};
    std::set<std::string> seenDevices;
    // The root may be mounted over more than once; the last mount is the one
    // in view, and its device is already drive C:.
    for (const auto& mount : mounts) {
        if (mount.target == "/") {
            seenDevices = {mount.source};
        }
    }
    for (const auto& mount : mounts) {
        const bool blockDevice = mount.source.starts_with("/dev/");
        if (!blockDevice || mount.target == "/" || seenDevices.contains(mount.source)) {
            continue;
        }
        if (!isDirectory(mount.target)) {
            continue;
        }
        seenDevices.insert(mount.source);
        directories.push_back(mount.target);
    }
    return directories;
}

std::optional<unsigned> driveNumberOfKey(std::string_view key) {
    if (key.size() == 2 && key[1] == ':') {
        key.remove_suffix(1);
    }
    if (key.size() != 1) {
        return std::nullopt;
    }
    const char letter = key[0];
    if (letter >= 'A' && letter <= 'Z') {
        return static_cast<unsigned>(letter - 'A' + 1);
    }
    if (letter >= 'a' && letter <= 'z') {
        return static_cast<unsigned>(letter - 'a' + 1);
    }
    return std::nullopt;
}

DiskClusters dosClusters(std::uint64_t totalBytes, std::uint64_t availableBytes) {
    constexpr std::uint64_t bytesPerSector = 512;
    constexpr std::uint64_t maxClusters = 0xFFFF;
    constexpr std::uint64_t maxSectorsPerCluster = 32768;

    const std::uint64_t totalSectors = totalBytes / bytesPerSector;
    const std::uint64_t availableSectors = std::min(availableBytes, totalBytes) / bytesPerSector;
    std::uint64_t sectorsPerCluster = 1;
    while (totalSectors / sectorsPerCluster > maxClusters &&
           sectorsPerCluster < maxSectorsPerCluster) {
        sectorsPerCluster *= 2;
    }
    std::uint64_t total = totalSectors / sectorsPerCluster;
    std::uint64_t available = availableSectors / sectorsPerCluster;
    if (total > maxClusters) {
        // Too large for any cluster size: keep the proportion, which is all
        // a caller can still rely on.
        const long double share = static_cast<long double>(available) / total;
        available = static_cast<std::uint64_t>(share * maxClusters);
        total = maxClusters;
    }
    return DiskClusters{
        static_cast<std::uint16_t>(sectorsPerCluster), static_cast<std::uint16_t>(available),
        static_cast<std::uint16_t>(bytesPerSector), static_cast<std::uint16_t>(total)};
}

} // namespace pelmar::linuxsys
