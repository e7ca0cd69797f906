// The system readings of a Linux machine.
#include "linux_readings.h"

#include "kept_file.h"
#include "probe_files.h"
#include "process_count.h"
#include "watched_files.h"

#include <ctime>
#include <map>
#include <unistd.h>

namespace pelmar::linuxsys {

bool isDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

namespace {

class LinuxReadings final : public SystemReadings {
public:
    explicit LinuxReadings(LinuxOptions options)
        : options_(std::move(options)), meminfo_((options_.procRoot / "meminfo").string()),
          buddyinfo_((options_.procRoot / "buddyinfo").string()), processes_(options_.procRoot),
          mountsPath_((options_.procRoot / "self" / "mounts").string()),
          mountWatch_(options_.fileSettleTime),
          driveSpace_(options_.driveDeadline, options_.driveSpace),
          mountPointLooks_([isDirectory = options_.isDirectory](const std::string& path) {
              return std::optional<bool>(isDirectory(path));
          }),
          probe_(ProbeOptions{
              options_.probeDeadline, options_.probeStep,
              [this](const std::string& folder) { return probeAnswersHere(folder); }}) {}

    std::uint64_t monotonicMilliseconds() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
               static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
    }

    std::uint64_t availableMemoryBytes() override {
        const auto now = monotonicMilliseconds();
        const auto reuse = static_cast<std::uint64_t>(options_.memoryReuse.count());
        if (!lastMemory_ || now - lastMemory_->takenAt >= reuse) {
            lastMemory_ = MemoryReading{readAvailableMemory(), now};
        }
        return lastMemory_->bytes;
    }

    std::uint64_t largestFreeBlockBytes() override {
        const auto order = buddyinfo_.read(text_) ? largestFreeOrder(text_) : std::nullopt;
        if (!order) {
            return availableMemoryBytes();
        }
        if (*order < 0) {
            return 0;
        }
        const auto page = pageSize();
        if (*order >= 64 || (UINT64_MAX >> *order) < page) {
            return UINT64_MAX;
        }
        return page << *order;
    }

    // The number of processes: one numeric folder per process in /proc.
    // (sysinfo's "procs" counts threads, not processes.) This process is
    // running, whatever /proc could tell.
    unsigned runningTasks() override { return std::max(processes_.count().value_or(0), 1u); }

    // C: is the root, D:, E:, ... the further block-device file systems in
    // mount order.
    std::vector<std::string> driveDirectories() override { return defaultDirectories(); }

    std::optional<DiskSpace> diskSpace(const std::string& directory) override {
        // A local disk's or memory's file system answers at once, here;
        // handing it to a worker would cost a wake-up of both threads every
        // tick. Anything else is asked off this thread, with a deadline: a
        // drive that does not answer reads as failed.
        if (driveAnswersHere(directory)) {
            return options_.driveSpace(directory);
        }
        return driveSpace_.space(directory);
    }

    void askDiskSpaceAhead(const std::vector<std::string>& directories) override {
        offThread_.clear();
        for (const auto& directory : directories) {
            if (!driveAnswersHere(directory)) {
                offThread_.push_back(directory);
            }
        }
        driveSpace_.startRound(offThread_);
    }

    void endDiskRound() override { driveSpace_.endRound(); }

    // The probe file's calls: made here in a working folder on local disks
    // all the way, as a local drive's statvfs is; otherwise by a worker
    // process, with a deadline.
    int createFile(const std::string& path) override { return probe_.create(path); }
    long writeFile(int fd, std::span<const char> bytes) override { return probe_.write(fd, bytes); }
    int closeFile(int fd) override { return probe_.close(fd); }
    bool deleteFile(const std::string& path) override { return probe_.remove(path); }

private:
    struct ProbeFolder {
        std::string folder;
        bool answersHere = false;
    };
    struct MemoryReading {
        std::uint64_t bytes;
        std::uint64_t takenAt;
    };

    std::uint64_t readAvailableMemory() {
        const auto bytes = meminfo_.read(text_) ? parseMemAvailable(text_) : std::nullopt;
        return bytes.value_or(0);
    }

    static std::uint64_t pageSize() {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
    }

    // The directories of C:, D:, ... from the mount table, worked out again
    // only after the table changed.
    const std::vector<std::string>& defaultDirectories() {
        if (mountWatch_.needsReading(mountsPath_)) {
            mountWatch_.read(text_);
            mounts_ = parseMounts(text_);
            probeFolder_.reset();
            drivesHere_.clear();
            mountDirectories_ =
                defaultDriveDirectories(mounts_, [this](const std::vector<std::string>& paths) {
                    return mountPointsAreDirectories(paths);
                });
        }
        return mountDirectories_;
    }

    // Which of the mount points are directories (a single file can be bound
    // into place too). One on local file systems all the way is looked at
    // here, as its statvfs is asked here; any other on a worker of its own,
    // all at once, with one deadline. A look that does not come back in time
    // counts as a directory: the drive is kept, and reads as failed if its
    // file system does not answer either.
    std::vector<bool> mountPointsAreDirectories(const std::vector<std::string>& paths) {
        std::vector<bool> lookHere(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            lookHere[i] = answersWithoutWaiting(mounts_, paths[i]);
            if (!lookHere[i]) {
                mountPointLooks_.putAhead(paths[i]);
            }
        }
        const auto until = std::chrono::steady_clock::now() + options_.driveDeadline;
        std::vector<bool> directories(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            directories[i] = lookHere[i] ? options_.isDirectory(paths[i])
                                         : mountPointLooks_.answer(paths[i], until).value_or(true);
        }
        return directories;
    }

    // Whether a drive's directory is asked here (answersWithoutWaiting),
    // kept for each directory until the mount table is read again, for the
    // same reason as the probe folder's answer below. The directories are
    // the drives' (a few dozen at most); should SYSTEM.INI name ever more of
    // them, the answers are forgotten and worked out again.
    bool driveAnswersHere(const std::string& directory) {
        constexpr std::size_t mostKept = 64;
        defaultDirectories(); // the mount table as it is now
        if (const auto kept = drivesHere_.find(directory); kept != drivesHere_.end()) {
            return kept->second;
        }
        if (drivesHere_.size() >= mostKept) {
            drivesHere_.clear();
        }
        const bool here = answersWithoutWaiting(mounts_, directory);
        drivesHere_.emplace(directory, here);
        return here;
    }

    // Whether the probe's calls in folder are made on this thread: the same
    // rule as a drive's statvfs, worked out from the mount table's text.
    // The answer is kept for the folder asked last (the working folder, the
    // same at every probe) until the mount table is read again: it follows
    // from the table's text and the folder's name alone, and the table is
    // read again after any mount or unmount.
    bool probeAnswersHere(const std::string& folder) {
        defaultDirectories(); // the mount table as it is now
        if (!probeFolder_ || probeFolder_->folder != folder) {
            probeFolder_ = ProbeFolder{folder, staysOnLocalFileSystems(mounts_, folder)};
        }
        return probeFolder_->answersHere;
    }

    LinuxOptions options_;
    KeptFile meminfo_;
    KeptFile buddyinfo_;
    ProcessCount processes_;
    std::string mountsPath_;
    std::string text_; // the buffer every text is read into
    std::optional<MemoryReading> lastMemory_;
    MountTableWatch mountWatch_;
    std::vector<MountEntry> mounts_;
    std::vector<std::string> mountDirectories_;
    std::optional<ProbeFolder> probeFolder_; // of the mount table as last read
    std::map<std::string, bool> drivesHere_; // the same
    DriveSpace driveSpace_;
    std::vector<std::string> offThread_; // the directories of a round asked off this thread
    OffThreadQuestions<bool> mountPointLooks_;
    ProbeFiles probe_;
};

} // namespace

std::unique_ptr<SystemReadings> makeLinuxReadings(LinuxOptions options) {
    return std::make_unique<LinuxReadings>(std::move(options));
}

} // namespace pelmar::linuxsys
