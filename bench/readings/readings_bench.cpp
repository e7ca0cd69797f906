// The cost of each of the machine's readings, one call at a time, as the
// sample cycle asks for them.
#include "linux_readings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

pelmar::SystemReadings& machine() {
    static const auto readings = pelmar::linuxsys::makeLinuxReadings();
    return *readings;
}

void availableMemory(benchmark::State& state) {
    // Without reuse, so that every call reads /proc/meminfo.
    pelmar::linuxsys::LinuxOptions options;
    options.memoryReuse = std::chrono::milliseconds{0};
    const auto readings = pelmar::linuxsys::makeLinuxReadings(options);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readings->availableMemoryBytes());
    }
}
BENCHMARK(availableMemory);

void largestFreeBlock(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(machine().largestFreeBlockBytes());
    }
}
BENCHMARK(largestFreeBlock);

void runningTasks(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(machine().runningTasks());
    }
}
BENCHMARK(runningTasks);

void diskFreeOfC(benchmark::State& state) {
    for (auto _ : state) {
        // What DOS asks for C:: its directory, then the file system's size.
        benchmark::DoNotOptimize(machine().diskSpace(machine().driveDirectories().front()));
    }
}
BENCHMARK(diskFreeOfC);

void probeFile(benchmark::State& state) {
    const std::string path = "pelmar-bench.tmp";
    const std::string bytes(256, 'x');
    for (auto _ : state) {
        const int fd = machine().createFile(path);
        machine().writeFile(fd, bytes);
        machine().closeFile(fd);
        machine().deleteFile(path);
    }
}
BENCHMARK(probeFile);

} // namespace

BENCHMARK_MAIN();
