// One sample cycle as the main window runs it on WM_TIMER: every axis
// sampled, the chart drawn and copied into the window, the timer re-armed
// and the tick notice posted and handled. On the machine's own readings
// (the cost a user pays) and on the fake ones (drawing and messages alone),
// with the icon's 32 x 32 client area and a restored 1024 x 1024 one; on
// the fake ones also with a 3000 x 3000 one, a bitmap larger than the
// biggest block glibc's allocator keeps for reuse (32 MB), so that every
// new bitmap would be fresh pages from the system but for GDI's spare
// pixels. And the icon with many drive axes (26, 1000 and 65530 drives).
#include "cycle_program.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using cycle::drain;
using cycle::Readings;

void sampleCycle(benchmark::State& state, Readings readings, long hardDrives = 1) {
    const int side = static_cast<int>(state.range(0));
    const cycle::Program program(
        readings, side != 32 ? std::optional<QSize>(QSize(side, side)) : std::nullopt,
        "[PelmarGraph]\nHardDrives=" + std::to_string(hardDrives) + "\n");
    const HWND hWnd = program.window();
    const RECT rc = program.clientRect();

    for (auto _ : state) {
        SendMessage(hWnd, WM_TIMER, SAMPLE_TIMER, 0);
        drain();
    }

    state.counters["width"] = rc.right;
    state.counters["height"] = rc.bottom;
}

void BM_SampleCycleMachine(benchmark::State& state) {
    sampleCycle(state, Readings::machine);
}
void BM_SampleCycleFake(benchmark::State& state) {
    sampleCycle(state, Readings::fake);
}

// The icon with many drive axes: every drive the profile asks for is drawn,
// those past Z: as failed drives that ask the system nothing.
void BM_SampleCycleDrives(benchmark::State& state) {
    sampleCycle(state, Readings::machine, state.range(1));
}

BENCHMARK(BM_SampleCycleMachine)->Arg(32)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleCycleDrives)
    ->Args({32, 26})
    ->Args({32, 1000})
    ->Args({32, 65530})
    ->Args({1024, 1000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleCycleFake)->Arg(32)->Arg(1024)->Arg(3000)->Unit(benchmark::kMicrosecond);

LRESULT CALLBACK QuietWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hWnd, message, wParam, lParam);
}

// What one wake-up of the message loop costs: GetMessage asleep until a
// 10 ms timer is due, then WM_TIMER dispatched to a window that does
// nothing with it. The time is mostly the sleep; the CPU time is the
// wake-up's own cost (Qt's event dispatch, the timers, the queue).
void BM_TimerWakeUp(benchmark::State& state) {
    pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());
    WNDCLASS wc{};
    wc.lpfnWndProc = QuietWndProc;
    wc.hInstance = pelmar::instanceHandle();
    wc.lpszClassName = "benchQuietWClass";
    RegisterClass(&wc);
    HWND hWnd = CreateWindow("benchQuietWClass", "quiet", WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, NULL,
                             NULL, wc.hInstance, NULL);
    drain();
    SetTimer(hWnd, 1, 10, NULL);
    for (auto _ : state) {
        MSG msg;
        do {
            GetMessage(&msg, NULL, 0, 0);
            DispatchMessage(&msg);
        } while (msg.message != WM_TIMER);
    }
    KillTimer(hWnd, 1);
    DestroyWindow(hWnd);
    drain();
    pelmar::installReadings(nullptr);
}

BENCHMARK(BM_TimerWakeUp)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
