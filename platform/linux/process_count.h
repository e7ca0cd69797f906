// Counting the processes of a /proc, and not listing it again while the
// count cannot have changed.
//
// Listing /proc costs the kernel about half a microsecond per process; the
// few small texts that tell whether any task was created or ended cost a
// fraction of one listing. In the initial pid namespace the count is kept
// while all of these are unchanged since the last listing:
// - /proc/loadavg's task total, which every creation raises and every
//   task's end (when its parent has collected it, and it leaves /proc)
//   lowers;
// - /proc/loadavg's last pid, which every creation moves on;
// - /proc/stat's count of tasks created since boot, which every creation
//   raises. Alone, the first two could be fooled: the pid space can go once
//   around between two readings and hand out the same last pid again
//   (with pid_max at its default of 32768, some 32,000 creations) while as
//   many tasks ended as began.
// No creation and an unchanged total leave no room for a task's end, so the
// processes are the ones listed last. These totals are the whole machine's:
// in another pid namespace (a container) a creation outside could hide an
// end inside, so there every count lists /proc.
#pragma once

#include "kept_file.h"
#include "linux_readings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::linuxsys {

class ProcessCount {
public:
    explicit ProcessCount(const std::filesystem::path& procRoot);

    // The number of processes: the numeric folders of /proc. Empty when
    // /proc cannot be listed.
    std::optional<unsigned> count();

private:
    // What must stay the same for the last count to stay right.
    struct Key {
        TaskTotals totals;
        std::uint64_t created = 0;

        bool operator==(const Key&) const = default;
    };

    std::optional<Key> readKey();
    bool isInitialNamespace();
    std::optional<unsigned> list();
    bool openDirectory();
    bool isProcessEntry(const char* name, unsigned char type) const;

    std::string procRoot_;
    KeptFile loadavg_;
    KeptFile stat_;
    std::string text_;
    std::optional<bool> initialNamespace_;
    UniqueFd directory_;
    std::vector<char> entries_;
    std::optional<Key> key_; // of the last listing, when it can be trusted
    unsigned count_ = 0;
};

} // namespace pelmar::linuxsys
