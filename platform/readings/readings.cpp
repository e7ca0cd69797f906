// The registry of the installed system readings, and what answers before
// any are installed.
#include "readings.h"

namespace pelmar {

namespace {

// What is measured before any readings are installed: nothing can be
// measured, so every reading fails the way the operation fails.
class NoReadings final : public SystemReadings {
public:
    std::uint64_t monotonicMilliseconds() override { return 0; }
    std::uint64_t availableMemoryBytes() override { return 0; }
    std::uint64_t largestFreeBlockBytes() override { return 0; }
    unsigned runningTasks() override { return 0; }
    std::vector<std::string> driveDirectories() override { return {}; }
    std::optional<DiskSpace> diskSpace(const std::string& /*directory*/) override {
        return std::nullopt;
    }
    int createFile(const std::string& /*path*/) override { return -1; }
    long writeFile(int /*fd*/, std::span<const char> /*bytes*/) override { return -1; }
    int closeFile(int /*fd*/) override { return -1; }
    bool deleteFile(const std::string& /*path*/) override { return false; }
};

struct Registry {
    std::unique_ptr<SystemReadings> active;
    std::uint64_t installs = 0;
};

Registry& registry() {
    static Registry installed;
    return installed;
}

} // namespace

SystemReadings& readings() {
    static NoReadings none;
    auto& active = registry().active;
    return active ? *active : none;
}

void installReadings(std::unique_ptr<SystemReadings> replacement) {
    auto& installed = registry();
    ++installed.installs;
    installed.active = std::move(replacement);
}

std::uint64_t readingsInstallCount() {
    return registry().installs;
}

} // namespace pelmar
