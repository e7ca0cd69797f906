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
    return std::any_of(mounts.begin(), mounts.end(),
                       [&](const MountEntry& mount) { return mount.target == directory; }) &&
           staysOnLocalFileSystems(mounts, directory);
}

bool staysOnLocalFileSystems(const std::vector<MountEntry>& mounts, const std::string& path) {
    if (!isPlainAbsolute(path)) {
        return false;
    }
    // The root, each folder on the way and the path itself.
    for (std::size_t end = 1; end <= path.size();) {
        const MountEntry* inView = mountInView(mounts, path.substr(0, end));
        if (inView == nullptr || !isLocalKind(inView->type)) {
            return false;
        }
        end = end == path.size() ? end + 1 : std::min(path.find('/', end + 1), path.size());
    }
    return true;
}

bool onABlockDevice(const MountEntry& mount) {
    // FUSE lists whatever name its daemon gives (-o fsname=/dev/anything),
    // and is no device's. fuseblk is FUSE too, but the kernel mounted it on
    // the block device its source names (ntfs-3g on a disk partition).
    const bool fuse = mount.type == "fuse" || mount.type.starts_with("fuse.");
    return mount.source.starts_with("/dev/") && !fuse;
}

std::vector<std::string> defaultDriveDirectories(const std::vector<MountEntry>& mounts,
                                                 const DirectoryTest& areDirectories) {
    std::set<std::string> seenDevices;
    // The root may be mounted over more than once; the last mount is the one
    // in view, and its device is already drive C:.
    for (const auto& mount : mounts) {
        if (mount.target == "/") {
            seenDevices = {mount.source};
        }
    }
    // The mounts that could be drives; whether their mount points are
    // directories is asked for all of them at once.
    std::vector<const MountEntry*> candidates;
    std::vector<std::string> mountPoints;
    for (const auto& mount : mounts) {
        if (onABlockDevice(mount) && mount.target != "/" && !seenDevices.contains(mount.source)) {
            candidates.push_back(&mount);
            mountPoints.push_back(mount.target);
        }
    }
    const auto directory = mountPoints.empty() ? std::vector<bool>{} : areDirectories(mountPoints);
    std::vector<std::string> directories{"/"};
    for (std::size_t i = 0; i < candidates.size() && i < directory.size(); ++i) {
        if (directory[i] && seenDevices.insert(candidates[i]->source).second) {
            directories.push_back(candidates[i]->target);
        }
    }
    return directories;
}

} // namespace pelmar::linuxsys
