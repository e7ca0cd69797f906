// Draws random charts and writes one line per chart: its size, its axes and
// a hash of its pixels and of every GDI call's result. Two builds that write
// the same file draw the same charts, pixel for pixel, with the same results:
//
//     chart_hashes FILE [COUNT [SEED]]
//
// Every chart is drawn twice. Once by DrawChart on random fake readings
// (the program's own path: sampling, the bitmap, the copy into the window),
// hashing the window's pixels. Once by the same GDI calls made here with
// random values, 0, past 1 and 2, negative and not a number among them,
// hashing each call's result, a few pixels read back between the wedges and
// the window's pixels; one chart in eight of these is drawn on a monochrome
// bitmap.
#include "chart.h"
#include "fake_readings.h"
#include "geometry.h"
#include "pelmar.h"
#include "settings.h"
#include "surface.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const HWND window = reinterpret_cast<HWND>(std::uintptr_t{0xC4A7});

// Draws from the generator's own output, not a distribution, so that the
// same seed gives the same charts with any standard library.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    // From lowest to highest, both included.
    int between(int lowest, int highest) {
        const auto span = static_cast<std::uint32_t>(highest - lowest) + 1;
        return lowest + static_cast<int>(engine_() % span);
    }
    bool oneIn(int n) { return between(1, n) == 1; }

private:
    std::mt19937 engine_;
};

// A client side: mostly small, some the icon's, some a big restored window,
// a few degenerate.
int randomSide(Dice& dice) {
    switch (dice.between(0, 9)) {
    case 0:
        return dice.between(0, 3);
    case 1:
        return 32 * dice.between(1, 2);
    case 2:
        return dice.between(400, 1100);
    default:
        return dice.between(4, 400);
    }
}

// An axis value: exact edge cases or a random share from -0.5 to 3.
double randomValue(Dice& dice) {
    switch (dice.between(0, 11)) {
    case 0:
        return 0.0;
    case 1:
        return 1.0;
    case 2:
        return 2.0 + dice.between(0, 1000) / 100.0;
    case 3:
        return -dice.between(1, 100) / 100.0;
    case 4:
        return std::numeric_limits<double>::quiet_NaN();
    default:
        return dice.between(0, 3000) / 1000.0;
    }
}

QByteArray pixelHash(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(image.width()) + "x" + QByteArray::number(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = line[x] & 0x00FFFFFF; // the unused alpha byte left out
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&rgb), sizeof rgb));
        }
    }
    return hash.result().toHex();
}

// The results of GDI calls, in order.
class CallLog {
public:
    void add(const char* call, long long result) {
        text_ += call;
        text_ += '=';
        text_ += std::to_string(result);
        text_ += ';';
    }
    void handle(const char* call, const void* result) { add(call, result != nullptr ? 1 : 0); }
    QByteArray hash() const {
        return QCryptographicHash::hash(QByteArray::fromStdString(text_), QCryptographicHash::Sha1)
            .toHex();
    }

private:
    std::string text_;
};

// Random readings, so that every axis samples a random value: memory from
// none to three references, tasks on either side of the reference, drives
// full, empty, unreadable or missing.
void scriptReadings(pelmar::fake::FakeReadings& fake, Dice& dice, int drives) {
    const std::uint64_t reference = Settings.maxMemBytes;
    fake.availableMemory = dice.oneIn(8) ? 0 : reference * dice.between(0, 300) / 100;
    fake.largestBlock = reference * dice.between(0, 150) / 100;
    fake.probeMilliseconds = static_cast<std::uint64_t>(dice.between(0, 1000));
    fake.tasks = static_cast<unsigned>(dice.between(0, 400));
    lastArmTick = static_cast<DWORD>(GetTickCount() - static_cast<DWORD>(dice.between(0, 3000)));
    fake.drives.clear();
    for (int drive = 0; drive < drives; ++drive) {
        if (dice.oneIn(6)) {
            continue; // cannot be queried
        }
        const auto total = static_cast<std::uint16_t>(dice.between(0, 60000));
        const auto available = static_cast<std::uint16_t>(total == 0 ? 0 : dice.between(0, total));
        fake.drives[static_cast<unsigned>(FIRST_DRIVE + drive)] =
            pelmar::fake::DiskClusters{8, available, 512, total};
    }
}

// DrawChart on random readings; the hash of the window's pixels.
QByteArray programChart(pelmar::fake::FakeReadings& fake, Dice& dice, int width, int height,
                        int drives) {
    Settings.maxTasks = static_cast<WORD>(dice.between(0, 300));
    Settings.sampleRate = static_cast<WORD>(dice.between(1, 2000));
    scriptReadings(fake, dice, drives);
    pelmar::createSurface(window, QSize(width, height));
    DrawChart(window);
    const QByteArray hash = pixelHash(pelmar::findSurface(window)->image);
    pelmar::destroySurface(window);
    return hash;
}

void readBack(CallLog& log, HDC hdc, Dice& dice, int width, int height) {
    for (int n = 0; n < 3; ++n) {
        const COLORREF pixel =
            GetPixel(hdc, dice.between(-2, width + 1), dice.between(-2, height + 1));
        log.add("GetPixel", static_cast<long long>(pixel));
    }
}

// The chart's GDI calls made here on random values; the hash of their
// results and of the window's pixels.
QByteArray replayedChart(Dice& dice, int width, int height, int axes, QByteArray& pixels) {
    CallLog log;
    pelmar::createSurface(window, QSize(width, height));
    RECT rc;
    GetClientRect(window, &rc);
    log.add("GetClientRect", rc.right * 100000LL + rc.bottom);
    HDC hdcWindow = GetDC(window);
    log.handle("GetDC", hdcWindow);
    HDC hdcMem = CreateCompatibleDC(hdcWindow);
    log.handle("CreateCompatibleDC", hdcMem);
    const bool monochrome = dice.oneIn(8);
    HBITMAP hbm = CreateCompatibleBitmap(monochrome ? hdcMem : hdcWindow, rc.right, rc.bottom);
    log.handle("CreateCompatibleBitmap", hbm);
    HGDIOBJ old = SelectObject(hdcMem, hbm);
    log.handle("SelectObject", old);
    log.add("PatBlt", PatBlt(hdcMem, 0, 0, rc.right, rc.bottom, WHITENESS));
    log.add("Ellipse", Ellipse(hdcMem, 0, 0, rc.right, rc.bottom));
    WEDGE wedge;
    for (int i = 0; i < axes; ++i) {
        const double value = randomValue(dice);
        log.handle("SelectObject", SelectObject(hdcMem, WedgeBrush(value)));
        NextWedge(static_cast<WORD>(i), static_cast<WORD>(axes), value, rc.right, rc.bottom,
                  &wedge);
        log.add("Pie", Pie(hdcMem, wedge.rcBox.left, wedge.rcBox.top, wedge.rcBox.right,
                           wedge.rcBox.bottom, wedge.ptStart.x, wedge.ptStart.y, wedge.ptEnd.x,
                           wedge.ptEnd.y));
        if (dice.oneIn(6)) {
            readBack(log, hdcMem, dice, rc.right, rc.bottom);
        }
    }
    readBack(log, hdcMem, dice, rc.right, rc.bottom);
    log.add("BitBlt", BitBlt(hdcWindow, 0, 0, rc.right, rc.bottom, hdcMem, 0, 0, SRCCOPY));
    log.handle("SelectObject", SelectObject(hdcMem, old));
    log.add("DeleteDC", DeleteDC(hdcMem));
    log.add("ReleaseDC", ReleaseDC(window, hdcWindow));
    log.add("DeleteObject", DeleteObject(hbm));
    pixels = pixelHash(pelmar::findSurface(window)->image);
    pelmar::destroySurface(window);
    return log.hash();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: chart_hashes FILE [COUNT [SEED]]\n";
        return 2;
    }
    const int count = argc > 2 ? std::stoi(argv[2]) : 300;
    Dice dice(argc > 3 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 20240601u);
    std::ofstream out(argv[1]);
    if (!out) {
        std::cerr << "chart_hashes: cannot write " << argv[1] << "\n";
        return 1;
    }

    pelmar::fake::FakeReadings& fake = pelmar::fake::install();
    redBrush = CreateSolidBrush(RGB(255, 0, 0));
    greenBrush = CreateSolidBrush(RGB(0, 255, 0));
    yellowBrush = CreateSolidBrush(RGB(255, 255, 0));
    Settings = SETTINGS{1u << 20, 1u << 20, 1000, 6, 100, 1, FALSE};
    for (int n = 0; n < count; ++n) {
        const int width = randomSide(dice);
        const int height = dice.oneIn(3) ? width : randomSide(dice);
        const int drives = dice.between(0, MAX_DRIVE_AXES + 2); // past Z: too
        Settings.axisCount = static_cast<WORD>(FIXED_AXES + drives);
        const QByteArray program = programChart(fake, dice, width, height, drives);
        QByteArray replayedPixels;
        const QByteArray calls =
            replayedChart(dice, width, height, FIXED_AXES + drives, replayedPixels);
        out << n << ' ' << width << 'x' << height << " axes " << FIXED_AXES + drives << " program "
            << program.constData() << " replayed " << replayedPixels.constData() << " calls "
            << calls.constData() << '\n';
    }
    DeleteObject(redBrush);
    DeleteObject(greenBrush);
    DeleteObject(yellowBrush);
    pelmar::installReadings(nullptr);
    return out ? 0 : 1;
}
