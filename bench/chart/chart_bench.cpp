// How long one chart takes to draw, at the icon's size and a restored
// window's, on the fake readings (so that the probe and the drives cost
// nothing and only the drawing is measured).
#include "chart.h"
#include "fake_readings.h"
#include "pelmar.h"
#include "settings.h"
#include "surface.h"

#include <benchmark/benchmark.h>

namespace {

void drawChart(benchmark::State& state) {
    pelmar::fake::FakeReadings& fake = pelmar::fake::install();
    fake.drives[3] = pelmar::fake::DiskClusters{8, 5000, 512, 10000};
    Settings = SETTINGS{1u << 20, 1u << 20, 1000, 6, 100, 1, FALSE};
    redBrush = CreateSolidBrush(RGB(255, 0, 0));
    greenBrush = CreateSolidBrush(RGB(0, 255, 0));
    yellowBrush = CreateSolidBrush(RGB(255, 255, 0));
    const HWND window = reinterpret_cast<HWND>(std::uintptr_t{0xBE7C});
    const int size = static_cast<int>(state.range(0));
    pelmar::createSurface(window, QSize(size, size));

    for (auto _ : state) {
        lastArmTick = GetTickCount() - 1000;
        DrawChart(window);
        benchmark::DoNotOptimize(pelmar::findSurface(window)->image.constBits());
    }

    pelmar::destroySurface(window);
    DeleteObject(redBrush);
    DeleteObject(greenBrush);
    DeleteObject(yellowBrush);
    pelmar::installReadings(nullptr);
}

BENCHMARK(drawChart)->Arg(32)->Arg(400)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
