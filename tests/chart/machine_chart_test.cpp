// The chart of the machine the tests run on, on the real readings, written
// as PNG files under the build folder for anyone to look at.
#include "chart.h"
#include "gdi_objects.h"
#include "linux_readings.h"
#include "pelmar.h"
#include "settings.h"
#include "surface.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#ifndef PELMAR_PNG_DIR
#error "PELMAR_PNG_DIR names the folder for the pictures"
#endif

namespace {

using pelmar::testing::PrintTo;

struct SizeCase {
    std::string name;
    int size;
};

// Runs in a temporary folder with a profile of its own, so that the probe
// file and the settings stay there.
class MachineChartTest : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(home.path()));
        pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());

        redBrush = CreateSolidBrush(RGB(255, 0, 0));
        greenBrush = CreateSolidBrush(RGB(0, 255, 0));
        yellowBrush = CreateSolidBrush(RGB(255, 255, 0));
        LoadSettings();
        lastArmTick = GetTickCount() - Settings.sampleRate; // a timer on time
    }
    void TearDown() override {
        pelmar::destroySurface(window);
        DeleteObject(redBrush);
        DeleteObject(greenBrush);
        DeleteObject(yellowBrush);
        pelmar::installReadings(nullptr);
        QDir::setCurrent(previousDir);
    }

    const HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x3ACE});
    QTemporaryDir home;
    pelmar::testing::ScopedEnv configHome{"XDG_CONFIG_HOME", home.path().toStdString()};
    QString previousDir;
};

TEST_P(MachineChartTest, WritesThePicture) {
    const int size = GetParam().size;
    pelmar::WindowSurface& surface = pelmar::createSurface(window, QSize(size, size));
    const pelmar::GdiCounts before = pelmar::liveGdiObjects();

    DrawChart(window);
    EXPECT_TRUE(pelmar::liveGdiObjects() == before);

    // Only the chart's own colours: no antialiasing, nothing else.
    const QRgb palette[] = {0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFFFFFF00, 0xFF00FF00};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb p = surface.image.pixel(x, y);
            ASSERT_NE(std::find(std::begin(palette), std::end(palette), p), std::end(palette))
                << x << "," << y;
        }
    }
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("pelmar.tmp"))); // the probe is gone

    const QString file =
        QDir(QStringLiteral(PELMAR_PNG_DIR)).filePath(QString("chart-%1.png").arg(size));
    ASSERT_TRUE(surface.image.save(file, "PNG")) << file.toStdString();
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32), surface.image);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MachineChartTest,
                         ::testing::Values(SizeCase{"Icon", 32}, SizeCase{"Large", 400}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return info.param.name;
                         });

} // namespace
