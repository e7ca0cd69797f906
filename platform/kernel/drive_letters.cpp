// DOS drive letters: SYSTEM.INI's [drives] section, or the readings' drive
// directories; and the cluster counts DOS reports.
#include "drive_letters.h"

#include "file_watch.h"
#include "profile.h"

#include <algorithm>
#include <vector>

namespace pelmar::dos {

namespace {

bool sameEntries(const std::optional<std::vector<IniEntry>>& a,
                 const std::optional<std::vector<IniEntry>>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    return std::equal(
        a->begin(), a->end(), b->begin(), b->end(),
        [](const IniEntry& x, const IniEntry& y) { return x.key == y.key && x.value == y.value; });
}

// SYSTEM.INI's [drives] section as last read, looked at again at most once
// per turn and read again only when the file may have changed.
class SystemIniDrives {
public:
    // The section, or null when there is none.
    const std::vector<IniEntry>* section() {
        if (!lookedAtThisTurn_) {
            lookedAtThisTurn_ = true;
            lookAtFile();
        }
        return section_ ? &*section_ : nullptr;
    }

    void nextTurn() { lookedAtThisTurn_ = false; }

private:
    void lookAtFile() {
        const auto windows = windowsDirectory();
        if (windows.empty()) {
            section_.reset();
            return;
        }
        if (windows.native() != windows_) {
            windows_ = windows.native();
            path_ = (windows / "SYSTEM.INI").string();
        }
        if (!watch_.needsReading(path_)) {
            return;
        }
        auto fresh = readIniSection(path_, "drives");
        watch_.readGave(sameEntries(fresh, section_));
        section_ = std::move(fresh);
    }

    bool lookedAtThisTurn_ = false;
    std::string windows_; // the Windows directory path_ is in
    std::string path_;    // SYSTEM.INI's
    FileWatch watch_;
    std::optional<std::vector<IniEntry>> section_;
};

SystemIniDrives& systemIniDrives() {
    static SystemIniDrives drives;
    return drives;
}

// The drive letters as the turn sees them: SYSTEM.INI's section when there
// is one, or else the readings' drive directories, asked for once a turn
// (the turn's first drive question and every one after it see the same
// drives) and again within it only when other readings were installed.
class DriveMap {
public:
    void nextTurn() { machine_.reset(); }

    std::optional<std::string> directoryOf(unsigned driveNumber) {
        if (driveNumber == 0) {
            return std::string(".");
        }
        if (driveNumber > driveZ) {
            return std::nullopt;
        }
        if (const auto* mapped = systemIniDrives().section()) {
            for (const auto& entry : *mapped) {
                if (driveNumberOfKey(entry.key) == driveNumber && !entry.value.empty()) {
                    return entry.value;
                }
            }
            return std::nullopt;
        }
        if (driveNumber < driveC) {
            return std::nullopt;
        }
        const auto installs = readingsInstallCount();
        if (!machine_ || installs != readingsInstalls_) {
            readingsInstalls_ = installs;
            machine_ = readings().driveDirectories();
        }
        const unsigned index = driveNumber - driveC;
        if (index >= machine_->size()) {
            return std::nullopt;
        }
        return (*machine_)[index];
    }

private:
    std::uint64_t readingsInstalls_ = 0; // of the readings machine_ came from
    std::optional<std::vector<std::string>> machine_;
};

DriveMap& driveMap() {
    static DriveMap map;
    return map;
}

// The drives the turns ask about, and the round of questions to the
// readings that the current turn's first drive question opened. Both belong
// to the readings they were asked of: once others are installed (another
// machine's drives) they are forgotten, and the new readings are not told
// the end of a round they never opened.
class DriveRound {
public:
    void beforeQuestion(unsigned driveNumber) {
        forgetIfReadingsChanged();
        if (!open_) {
            open_ = true;
            readings().askDiskSpaceAhead(expectedDirectories(driveNumber));
        }
        if (!asked(askedThisTurn_, driveNumber)) {
            askedThisTurn_.push_back(driveNumber);
        }
    }

    void nextTurn() {
        forgetIfReadingsChanged();
        if (!open_) {
            return;
        }
        open_ = false;
        readings().endDiskRound();
        askedLastTurn_.swap(askedThisTurn_);
        askedThisTurn_.clear();
    }

private:
    void forgetIfReadingsChanged() {
        const auto installs = readingsInstallCount();
        if (installs == readingsInstalls_) {
            return;
        }
        readingsInstalls_ = installs;
        open_ = false;
        askedLastTurn_.clear();
        askedThisTurn_.clear();
    }

    static bool asked(const std::vector<unsigned>& drives, unsigned driveNumber) {
        return std::find(drives.begin(), drives.end(), driveNumber) != drives.end();
    }

    // The drives the last turn asked about, and the one asked now; before
    // any turn asked, every drive from the one asked now on.
    std::vector<std::string> expectedDirectories(unsigned firstDrive) const {
        DriveMap& map = driveMap();
        std::vector<std::string> directories;
        const auto add = [&](unsigned driveNumber) {
            if (auto directory = map.directoryOf(driveNumber)) {
                directories.push_back(std::move(*directory));
            }
        };
        if (askedLastTurn_.empty()) {
            for (unsigned driveNumber = firstDrive; driveNumber <= driveZ; ++driveNumber) {
                add(driveNumber);
            }
            return directories;
        }
        for (const unsigned driveNumber : askedLastTurn_) {
            add(driveNumber);
        }
        if (!asked(askedLastTurn_, firstDrive)) {
            add(firstDrive);
        }
        return directories;
    }

    std::uint64_t readingsInstalls_ = readingsInstallCount();
    bool open_ = false;
    std::vector<unsigned> askedLastTurn_;
    std::vector<unsigned> askedThisTurn_;
};

DriveRound& driveRound() {
    static DriveRound round;
    return round;
}

} // namespace

std::optional<std::string> driveDirectory(unsigned driveNumber) {
    return driveMap().directoryOf(driveNumber);
}

void nextTurn() {
    systemIniDrives().nextTurn();
    driveMap().nextTurn();
    driveRound().nextTurn();
}

void beforeDriveQuestion(unsigned driveNumber) {
    driveRound().beforeQuestion(driveNumber);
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

DiskClusters dosClusters(const DiskSpace& space) {
    constexpr std::uint64_t bytesPerSector = 512;
    constexpr std::uint64_t maxClusters = 0xFFFF;
    constexpr std::uint64_t maxSectorsPerCluster = 32768;

    const std::uint64_t totalSectors = space.totalBytes / bytesPerSector;
    const std::uint64_t availableSectors =
        std::min(space.availableBytes, space.totalBytes) / bytesPerSector;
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

} // namespace pelmar::dos
