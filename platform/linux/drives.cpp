// The directories behind the drive letters, from the mount table.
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

} // namespace pelmar::linuxsys
