// What happens to the entries of a folder, as inotify reports it: which
// names were opened, created and deleted, in order. An open that only takes
// a file's place (O_PATH) is not reported, a real open of any kind of file
// (a FIFO, a device) is: so a test can tell whether something was opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace pelmar::testing {

class FolderEvents {
public:
    // Watches folder for the events of mask (IN_OPEN, IN_CREATE, IN_DELETE).
    FolderEvents(const std::filesystem::path& folder, std::uint32_t mask)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), mask) < 0) {
            throw std::runtime_error("no inotify watch on " + folder.string());
        }
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;
    ~FolderEvents() { ::close(fd_); }

    // Every event so far, as "OPEN name", "CREATE name" or "DELETE name".
    const std::vector<std::string>& seen() {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                record(*event);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return seen_;
    }

    // Whether event (as seen() spells it) comes, within patience.
    bool waitFor(const std::string& event, std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!contains(event)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    bool contains(const std::string& event) {
        for (const auto& one : seen()) {
            if (one == event) {
                return true;
            }
        }
        return false;
    }

private:
    // Events of the folder itself (a listing opens it) are not its entries'.
    void record(const inotify_event& event) {
        if (event.len == 0) {
            return;
        }
        const std::string name(event.name);
        if ((event.mask & IN_OPEN) != 0) {
            seen_.push_back("OPEN " + name);
        }
        if ((event.mask & IN_CREATE) != 0) {
            seen_.push_back("CREATE " + name);
        }
        if ((event.mask & IN_DELETE) != 0) {
            seen_.push_back("DELETE " + name);
        }
    }

    int fd_;
    std::vector<std::string> seen_;
};

} // namespace pelmar::testing
