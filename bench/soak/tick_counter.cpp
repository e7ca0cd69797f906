// Counts the ticks of a running monitor from outside: every sample creates
// the probe file "pelmar.tmp" in the monitor's working folder, so each
// creation of that name in the watched folder is one tick. Prints one line
// per tick, the CLOCK_MONOTONIC time (in microseconds) at which it read the
// tick's event, until it is ended.
//
// The events are read every 50 ms rather than waited for: a reader blocked on
// the watch would be woken by every creation, and the kernel charges that
// wake-up to the process that made the file, the monitor being measured. A
// tick is so counted at most 50 ms late.
//
//   soak_tick_counter FOLDER
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view probeName = "pelmar.tmp";

long long monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Reports every creation of the probe file in one buffer of events.
void reportTicks(const char* buffer, ssize_t length) {
    for (ssize_t offset = 0; offset < length;) {
        inotify_event event{};
        std::memcpy(&event, buffer + offset, sizeof event);
        const char* name = buffer + offset + sizeof event;
        if ((event.mask & IN_CREATE) != 0 && event.len > 0 && std::string_view(name) == probeName) {
            std::printf("%lld\n", monotonicMicroseconds());
            std::fflush(stdout);
        }
        offset += static_cast<ssize_t>(sizeof event + event.len);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const int watcher = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher < 0 || inotify_add_watch(watcher, argv[1], IN_CREATE) < 0) {
        std::fprintf(stderr, "soak_tick_counter: cannot watch %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t length = read(watcher, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0 && errno == EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (length <= 0) {
            std::fprintf(stderr, "soak_tick_counter: %s\n", std::strerror(errno));
            return 1;
        }
        reportTicks(buffer.data(), length);
    }
}
