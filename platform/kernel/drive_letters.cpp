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
        const auto path = (windows / "SYSTEM.INI").string();
        if (!watch_.needsReading(path)) {
            return;
        }
        auto fresh = readIniSection(path, "drives");
        watch_.readGave(sameEntries(fresh, section_));
        section_ = std::move(fresh);
    }

    bool lookedAtThisTurn_ = false;
    FileWatch watch_;
    std::optional<std::vector<IniEntry>> section_;
};

SystemIniDrives& systemIniDrives() {
    static SystemIniDrives drives;
    return drives;
}

} // namespace

std::optional<std::string> driveDirectory(unsigned driveNumber) {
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
    const auto directories = readings().driveDirectories();
    const unsigned index = driveNumber - driveC;
    if (index >= directories.size()) {
        return std::nullopt;
    }
    return directories[index];
}

void nextTurn() {
    systemIniDrives().nextTurn();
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
