// The directories behind the drive letters, from the mount table.
#include "linux_readings.h"

#include <algorithm>
#include <array>
#include <set>

namespace pelmar::linuxsys {
namespace {

// File systems whose statfs is worked out from what the kernel holds for a
// local disk or for memory, and whose lookups read at most a local disk.
// Network file systems (nfs, cifs, 9p), FUSE (fuse.*, fuseblk) and anything
// not named here are asked off the calling thread.
constexpr std::array localKinds{"btrfs",   "erofs", "exfat", "ext2",  "ext3",  "ext4",
                                "f2fs",    "jfs",   "msdos", "ntfs3", "ramfs", "squashfs",
                                "iso9660", "tmpfs", "udf",   "vfat",  "xfs"};

bool isLocalKind(const std::string& type) {
    return std::find(localKinds.begin(), localKinds.end(), type) != localKinds.end();
}

// An absolute path without empty, "." or ".." parts and without a closing
// slash (the root aside): the spelling of the mount table's mount points.
bool isPlainAbsolute(const std::string& path) {
    if (path == "/") {
        return true;
    }
    if (!path.starts_with('/') || path.ends_with('/')) {
        return false;
    }
    for (std::size_t start = 1; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool isWithin(const std::string& path, const std::string& mountPoint) {
    return mountPoint == "/" || path == mountPoint ||
           (path.starts_with(mountPoint) && path[mountPoint.size()] == '/');
}

// The mount in view at path: the one on the deepest mount point that holds
// it, and of several on the same point the last one mounted.
const MountEntry* mountInView(const std::vector<MountEntry>& mounts, const std::string& path) {
    const MountEntry* inView = nullptr;
    for (const auto& mount : mounts) {
        if (isWithin(path, mount.target) &&
            (inView == nullptr || mount.target.size() >= inView->target.size())) {
            inView = &mount;
        }
    }
    return inView;
}

} // namespace

bool answersWithoutWaiting(const std::vector<MountEntry>& mounts, const std::string& directory) {
    if (!isPlainAbsolute(directory) ||
        std::none_of(mounts.begin(), mounts.end(),
                     [&](const MountEntry& mount) { return mount.target == directory; })) {
        return false;
    }
    // The root, each folder on the way and the directory itself.
    for (std::size_t end = 1; end <= directory.size();) {
        const MountEntry* inView = mountInView(mounts, directory.substr(0, end));
        if (inView == nullptr || !isLocalKind(inView->type)) {
            return false;
        }
        end = end == directory.size() ? end + 1
                                      : std::min(directory.find('/', end + 1), directory.size());
    }
    return true;
}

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
