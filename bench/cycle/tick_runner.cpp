// Runs the main window's sample cycle a given number of times, as the
// program runs it on WM_TIMER, minimized at the icon's 32 x 32 or restored
// at 400 x 300 (or the size given), on the machine's readings or the fake
// ones:
//
//     tick_runner minimized|restored COUNT [machine|fake [WIDTHxHEIGHT]]
//
// It writes the client area and the median wall and CPU time of one tick.
// The ticks are made inside runTicks alone, so that an instruction count
// can be taken of them and nothing else:
//
//     valgrind --tool=callgrind --toggle-collect='*runTicks*' tick_runner ...
//
// and a debugger or a tracer sees the same calls for every build.
#include "cycle_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct TickTimes {
    std::vector<double> wallMicroseconds;
    std::vector<double> cpuMicroseconds;
};

double cpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using cycle::drain;

__attribute__((noinline)) void runTicks(HWND hWnd, int count, TickTimes& times) {
    for (int n = 0; n < count; ++n) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuMicroseconds();
        SendMessage(hWnd, WM_TIMER, SAMPLE_TIMER, 0);
        drain();
        const std::chrono::duration<double, std::micro> wall =
            std::chrono::steady_clock::now() - wallStart;
        times.wallMicroseconds.push_back(wall.count());
        times.cpuMicroseconds.push_back(cpuMicroseconds() - cpuStart);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::string where = argc > 1 ? argv[1] : "";
    if (argc < 3 || (where != "minimized" && where != "restored")) {
        std::fprintf(stderr,
                     "usage: tick_runner minimized|restored COUNT [machine|fake [WIDTHxHEIGHT]]\n");
        return 2;
    }
    const int count = std::stoi(argv[2]);
    const bool fake = argc > 3 && std::string(argv[3]) == "fake";
    QSize restored(400, 300);
    if (argc > 4 && std::sscanf(argv[4], "%dx%d", &restored.rwidth(), &restored.rheight()) != 2) {
        std::fprintf(stderr, "tick_runner: a size is WIDTHxHEIGHT\n");
        return 2;
    }
    QApplication application(argc, argv);

    const cycle::Program program(fake ? cycle::Readings::fake : cycle::Readings::machine,
                                 where == "restored" ? std::optional<QSize>(restored)
                                                     : std::nullopt);
    const HWND hWnd = program.window();
    const RECT rc = program.clientRect();

    TickTimes times;
    runTicks(hWnd, count, times);
    std::printf("%s %ldx%ld ticks %d wall_us %.1f cpu_us %.1f\n", where.c_str(),
                static_cast<long>(rc.right), static_cast<long>(rc.bottom), count,
                median(times.wallMicroseconds), median(times.cpuMicroseconds));

    return 0;
}
