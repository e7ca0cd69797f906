// Extra sleeping processes for the long run, so that its cost can be
// measured with many processes on the machine: starts N children that sleep
// until they are ended, prints "ready" once all of them run, and on SIGTERM
// or SIGINT ends each child by its pid, collects them and exits. A child
// whose parent is gone ends too, so that none is left behind.
//
//   soak_sleepers N
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const long count = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
    if (count < 0) {
        std::fprintf(stderr, "usage: soak_sleepers N\n");
        return 2;
    }
    // The end is waited for with sigwait: blocked before the first fork, so
    // that the children inherit the mask and a signal cannot come too early.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const pid_t parent = getpid();

    std::vector<pid_t> children;
    children.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child < 0) {
            std::perror("soak_sleepers: fork");
            break;
        }
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(0); // the parent went before the request took effect
            }
            for (;;) {
                pause();
            }
        }
        children.push_back(child);
    }
    std::printf("ready %zu\n", children.size());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    for (const pid_t child : children) {
        kill(child, SIGKILL);
    }
    for (const pid_t child : children) {
        waitpid(child, nullptr, 0);
    }
    return 0;
}
