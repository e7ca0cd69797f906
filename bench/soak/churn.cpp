// Short-lived processes for the long run, as a desktop starts them all the
// time (a shell prompt, a build, a browser's helpers): starts N processes a
// second, each /bin/true, at an even pace on the monotonic clock, and
// collects each as it ends. Prints "ready" once the pace is kept, and on
// SIGTERM or SIGINT stops, collects what is still running and prints how
// many it started.
//
//   soak_churn N
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace {

volatile std::sig_atomic_t ending = 0;

void onEnd(int /*signal*/) {
    ending = 1;
}

timespec later(timespec moment, long nanoseconds) {
    moment.tv_nsec += nanoseconds;
    while (moment.tv_nsec >= 1'000'000'000) {
        moment.tv_nsec -= 1'000'000'000;
        ++moment.tv_sec;
    }
    return moment;
}

} // namespace

int main(int argc, char** argv) {
    const long perSecond = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
    if (perSecond <= 0 || perSecond > 10'000) {
        std::fprintf(stderr, "usage: soak_churn N (1 to 10000 processes a second)\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onEnd; // no SA_RESTART: the sleep returns at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    char program[] = "/bin/true";
    char* const arguments[] = {program, nullptr};
    const long step = 1'000'000'000 / perSecond;
    long started = 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::printf("ready %ld a second\n", perSecond);
    std::fflush(stdout);
    while (ending == 0) {
        pid_t child = 0;
        if (posix_spawn(&child, program, nullptr, nullptr, arguments, environ) == 0) {
            ++started;
        }
        // Collect whatever has ended, without waiting for the one just
        // started: it ends while this sleeps.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        next = later(next, step);
        while (ending == 0 &&
               clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    std::printf("started %ld\n", started);
    return 0;
}
