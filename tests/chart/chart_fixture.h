// Shared set-up of the chart tests: the fake readings, the three status
// brushes, a made-up window with a client area, and readings scripted so
// that each axis samples about the value a test asks for.
#pragma once

#include "chart.h"
#include "fake_readings.h"
#include "gdi_objects.h"
#include "geometry.h"
#include "pelmar.h"
#include "sampling.h"
#include "settings.h"
#include "surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pelmar::test {

constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;
constexpr QRgb red = 0xFFFF0000;
constexpr QRgb yellow = 0xFFFFFF00;
constexpr QRgb green = 0xFF00FF00;

constexpr double degrees = std::numbers::pi / 180.0;

// The colour a value is drawn in.
inline QRgb statusColour(AxisValue v) {
    if (v > 0.75) {
        return green;
    }
    return v > 0.4 ? yellow : red;
}

inline std::ostream& operator<<(std::ostream& out, const GdiCounts& c) {
    return out << "{dcs " << c.dcs << ", bitmaps " << c.bitmaps << ", brushes " << c.brushes
               << ", pens " << c.pens << "}";
}

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &fake::install();
        redBrush = CreateSolidBrush(RGB(255, 0, 0));
        greenBrush = CreateSolidBrush(RGB(0, 255, 0));
        yellowBrush = CreateSolidBrush(RGB(255, 255, 0));
        Settings = SETTINGS{};
        Settings.maxMemBytes = referenceBytes;
        Settings.largestBlockBytes = referenceBytes;
        Settings.sampleRate = sampleRate;
        Settings.maxTasks = maxTasks;
        Settings.axisCount = 6;
        before = liveGdiObjects();
    }

    void TearDown() override {
        failNextGdiAllocations(0);
        destroySurface(window);
        EXPECT_EQ(liveGdiObjects(), before) << "objects left behind";
        // The chart never deletes the status brushes: they are still here.
        EXPECT_TRUE(DeleteObject(redBrush));
        EXPECT_TRUE(DeleteObject(greenBrush));
        EXPECT_TRUE(DeleteObject(yellowBrush));
        installReadings(nullptr);
    }

    WindowSurface& makeWindow(int width, int height) {
        return createSurface(window, QSize(width, height));
    }
    const QImage& pixels() const { return findSurface(window)->image; }

    // Scripts the readings and the settings so that SampleAxis(i) gives
    // about values[i] (values from -2 to 2; exactly for 0, 0.5 and 1).
    void scriptAxes(const std::vector<double>& values) {
        Settings.axisCount = static_cast<WORD>(values.size());
        fake->drives.clear();
        for (std::size_t i = 0; i < values.size(); ++i) {
            scriptAxis(static_cast<int>(i), values[i]);
        }
    }

    // Draws the chart of values into the window.
    void drawChartOf(const std::vector<double>& values) {
        scriptAxes(values);
        DrawChart(window);
    }

    // The pixel of the window at the given screen angle (degrees
    // counter-clockwise from 3 o'clock) and at a fraction of the way from
    // the centre to the outline ellipse.
    QRgb pixelAt(double angle, double fraction) const {
        const QPoint p = pointAt(angle, fraction);
        return pixels().pixel(p);
    }
    QPoint pointAt(double angle, double fraction) const {
        const double a = (pixels().width() - 1) / 2.0;
        const double b = (pixels().height() - 1) / 2.0;
        const double c = std::cos(angle * degrees);
        const double s = std::sin(angle * degrees);
        const double radius = a * b / std::hypot(b * c, a * s);
        return QPoint(static_cast<int>(std::lround(a + fraction * radius * c)),
                      static_cast<int>(std::lround(b - fraction * radius * s)));
    }

    static constexpr DWORD referenceBytes = 1u << 20;
    static constexpr WORD sampleRate = 1000;
    static constexpr WORD maxTasks = 200;

    const HWND window = reinterpret_cast<HWND>(std::uintptr_t{0xC4A27});
    fake::FakeReadings* fake = nullptr;
    GdiCounts before;

private:
    void scriptAxis(int axis, double v) {
        switch (axis) {
        case AXIS_FREE_MEMORY:
            fake->availableMemory = static_cast<std::uint64_t>(std::llround(v * referenceBytes));
            break;
        case AXIS_LARGEST_BLOCK: // never reads above its reference
            fake->largestBlock = static_cast<std::uint64_t>(std::llround(v * referenceBytes));
            break;
        case AXIS_TIMER: {
            // sampleRate over the time since the timer was armed.
            const auto elapsed = v > 0 ? std::llround(sampleRate / v) : 1'000'000'000LL;
            lastArmTick = static_cast<DWORD>(fake->clockMilliseconds - elapsed);
            break;
        }
        case AXIS_DISK_PROBE: {
            // 1 / (k + 1) for a probe of k whole steps.
            const long steps = v > 0 ? std::max(0L, std::lround(1.0 / v - 1.0)) : 1000L;
            fake->probeMilliseconds =
                static_cast<std::uint64_t>(ProbeStepMs(static_cast<DWORD>(steps)));
            break;
        }
        case AXIS_TASKS: { // the running count the headroom below maxTasks stands for
            LONG running = 0;
            ASSERT_TRUE(TasksRunningOf(v, maxTasks, &running)) << "headroom " << v;
            fake->tasks = static_cast<unsigned>(running);
            break;
        }
        default: { // a drive's free share
            const auto free = static_cast<std::uint16_t>(std::lround(v * 10000));
            fake->drives[static_cast<unsigned>(axis - AXIS_FIRST_DRIVE + 3)] =
                pelmar::fake::DiskClusters{8, free, 512, 10000};
            break;
        }
        }
    }
};

} // namespace pelmar::test
