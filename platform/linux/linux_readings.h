// The real system readings: Linux's clock, /proc and the file systems.
//
// The parsing and conversion steps are offered on their own so that they can
// be checked against fixed texts, whatever machine runs the checks.
#pragma once

#include "drive_space.h"
#include "probe_files.h"
#include "readings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::linuxsys {

// Whether path is a directory (stat, following links); false when it cannot
// be looked at.
bool isDirectory(const std::string& path);

struct LinuxOptions {
    // Where the process information lives; tests point it at a folder of
    // their own.
    std::filesystem::path procRoot = "/proc";
    // How long one reading of available memory is handed out again. Callers
    // ask for the banked and the unbanked count back to back and expect the
    // same number, since there is only one kind of memory here; two reads of
    // a busy system's counters microseconds apart rarely agree.
    std::chrono::milliseconds memoryReuse{100};
    // A mount table that is not on /proc is read again only when it may have
    // changed; one whose last change is more recent than this is read every
    // time, since its timestamps could still hide an edit.
    std::chrono::seconds fileSettleTime{3};
    // How long the free space of a drive that is not a local disk's (see
    // answersWithoutWaiting) is waited for, and in a round of questions
    // (askDiskSpaceAhead) all the round's drives together; a drive that has
    // not answered by then reads as failed, and is not asked again until its
    // question returns.
    std::chrono::milliseconds driveDeadline{200};
    // The question put to a drive's directory: on the calling thread for a
    // local disk, on a worker thread of the drive's own otherwise; tests
    // give one that hangs.
    std::function<std::optional<SpaceAnswer>(const std::string& directory)> driveSpace = statvfsOf;
    // The look at a mount point that could be a drive, whether it is a
    // directory: on the calling thread where its statvfs would be, on a
    // worker of its own otherwise, with the drive deadline; tests give one
    // that tells where it was asked.
    std::function<bool(const std::string& path)> isDirectory = linuxsys::isDirectory;
    // How long a probe of the file (its create, and the write, close and
    // delete after it) waits for the worker process that makes its calls;
    // probe_files.h says why 350 ms.
    std::chrono::milliseconds probeDeadline = defaultProbeDeadline;
    // Called by that worker before each of its steps; tests give one that
    // sleeps, as a file system slow to answer would. A probe in a working
    // folder on local disks all the way (staysOnLocalFileSystems) is made on
    // the calling thread and takes no step.
    std::function<void(ProbeStep)> probeStep;
};

std::unique_ptr<SystemReadings> makeLinuxReadings(LinuxOptions options = {});

// MemAvailable of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> parseMemAvailable(std::string_view meminfo);

// The largest order (a block of 2^order pages) for which some zone of a
// /proc/buddyinfo text holds a free block; empty when no line can be read.
// A text whose zones hold no free block at all gives -1.
std::optional<int> largestFreeOrder(std::string_view buddyinfo);

// How many pids the NSpid line of a /proc/PID/status text gives: one for a
// process in the pid namespace of that /proc, more for one in a namespace
// nested inside it; empty without a readable line.
std::optional<unsigned> namespacePidCount(std::string_view status);

struct MountEntry {
    std::string source;
    std::string target;
    std::string type; // the file system's kind: ext4, nfs4, fuse.sshfs, ...
};

// The entries of a /proc/self/mounts text, with the octal escapes of the
// fields (\040 for a blank and so on) decoded.
std::vector<MountEntry> parseMounts(std::string_view mounts);

// Whether the proc file system a /proc/self/mounts text shows mounted last
// at procRoot leaves other users' processes out of its listing (hidepid=2,
// invisible, or 4, ptraceable); false where the table has no proc mount
// there.
bool hidesOtherUsersProcesses(std::string_view mounts, std::string_view procRoot);

// Whether statvfs of directory can be asked on the calling thread: the
// directory is a mount point of the table (an absolute path in the table's
// own spelling), and the file system in view there, and at each folder on
// the way to it, is of a kind kept on this machine's disks or in its memory,
// whose statfs and lookups never wait for a server or another process. A
// network or FUSE file system anywhere on the way, or a directory the table
// does not name, could keep statvfs waiting for as long as its server takes.
bool answersWithoutWaiting(const std::vector<MountEntry>& mounts, const std::string& directory);

// Whether the file system in view at path, and at each folder on the way to
// it, is of such a kind, as the table tells; path is absolute, spelt as the
// kernel spells it (the table's mount points, getcwd), since a link on the
// way could lead anywhere. The path itself is never looked at.
bool staysOnLocalFileSystems(const std::vector<MountEntry>& mounts, const std::string& path);

// Whether a mount is a file system on a block device, as the mount table
// tells without looking at the mount: its source names a device file, and
// it is not FUSE (whose source is any name its daemon gives); fuseblk, FUSE
// mounted on a real block device, is one.
bool onABlockDevice(const MountEntry& mount);

// Which of paths are directories, in their order.
using DirectoryTest = std::function<std::vector<bool>(const std::vector<std::string>& paths)>;

// The directories behind the drive letters when SYSTEM.INI does not name
// them: the root first (C:), then every further file system on a block device
// in mount order, each device once and the root's device not again. Mount
// points that are not directories (a single file bound into place) are
// skipped, as areDirectories tells; it is asked once, about every mount
// point that could be a drive, and about no other.
std::vector<std::string> defaultDriveDirectories(const std::vector<MountEntry>& mounts,
                                                 const DirectoryTest& areDirectories);

} // namespace pelmar::linuxsys
