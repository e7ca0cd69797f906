// Counting the processes of a /proc from its link count, listing it only to
// learn and now and then to check what the link count adds.
//
// stat("/proc") reports as its link count proc's own links plus the number
// of processes (thread-group leaders) on the whole system, which the kernel
// keeps up to date at every creation and end: one fstat of a kept
// descriptor, under a microsecond, where a listing costs about a
// microsecond per process. What the link count adds to the processes is
// proc's own link count, a constant of the running kernel; it is learned
// against a listing, and taken as learned once two readings, each a
// listing between two link counts that agree, give the same difference.
//
// It changes only when a folder is made or removed directly under /proc (a
// driver or module that registers one, which happens at boot and seldom
// after), so a listing checks it once a minute: a change shows as an error
// of a few processes for at most that minute, and the check costs a
// listing a minute instead of one every tick. A check that disagrees
// forgets the difference, and /proc is listed at every count until two
// readings agree again.
//
// The link count is the whole machine's. It is used only where the /proc
// lists every process of the machine:
// - this process's pid namespace is the initial one: its /proc/self/ns/pid
//   names the inode the kernel gives that namespace, a fixed number that no
//   other namespace is handed (others are numbered from 0xF0000000 on);
// - this /proc is of that namespace: /proc/self/status's NSpid line gives
//   one pid, as it does only in a /proc of the process's own namespace (a
//   /proc of an outer one gives a pid per namespace from there down);
// - the /proc shows every process: it is not mounted with hidepid=2 or 4,
//   which leave out the processes of other users (asked again at each
//   check, since /proc can be mounted again with other options).
// NSpid alone is not enough, since a container's own /proc gives a single
// pid too; the namespace's inode says which namespace it is. (Comparing
// /proc/self/ns/pid with /proc/1/ns/pid tells nothing: pid 1 of a
// container shares its namespace.)
// Elsewhere, or while the difference is not learned, every count lists.
#pragma once

#include "kept_file.h"
#include "linux_readings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::linuxsys {

class ProcessCount {
public:
    // How often a listing checks the learned difference.
    static constexpr std::chrono::milliseconds defaultCheckInterval{60'000};

    explicit ProcessCount(const std::filesystem::path& procRoot,
                          std::chrono::milliseconds checkInterval = defaultCheckInterval);

    // The number of processes: the numeric folders of /proc. Empty when
    // /proc cannot be listed.
    std::optional<unsigned> count();

    // Whether the counts come from the link count: the difference is
    // learned.
    bool countsByLinks() const { return difference_.has_value(); }

private:
    // A listing between two link counts.
    struct Reading {
        std::optional<unsigned> listed;
        // The link count less the listing, when both link counts agree (no
        // process came or went meanwhile as far as they tell).
        std::optional<std::int64_t> difference;
    };

    bool showsEveryProcess();
    bool stillShowsEveryProcess();
    std::optional<unsigned> countByLinks();
    std::optional<unsigned> learn(int readings);
    Reading read();
    std::optional<std::int64_t> linkCount();
    std::optional<unsigned> list();
    bool openDirectory();
    bool isProcessEntry(const char* name, unsigned char type) const;

    std::string procRoot_;
    std::chrono::milliseconds checkInterval_;
    std::optional<bool> showsEveryProcess_;
    UniqueFd directory_;
    std::vector<char> entries_;
    std::optional<std::int64_t> difference_;     // learned
    std::optional<std::int64_t> lastDifference_; // of the last reading, while learning
    std::chrono::steady_clock::time_point nextCheck_;
    bool started_ = false; // the first count's readings are taken
};

} // namespace pelmar::linuxsys
