// The chart as an XEmbed tray slot shows it: at the slot's size, its outline
// still a closed ring. A chart is drawn with GDI as the program draws one
// (white, the outline ellipse, pies with the black pen), at the icon's size
// on a screen at 1x (32) and at 2x (64), and made into slots of the sizes
// trays give.
#include "user_fixture.h"

#include "test_rows.h"
#include "xembed_tray.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// How much darker than the lightest of its channels a pixel is: 0 for white
// and for each wedge colour, 255 for black; a blend of the outline with what
// is beside it lies between.
int darkness(QRgb pixel) {
    return 255 - std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

// Whether the pixels at least minimumDarkness dark close a ring around the
// picture's middle: a walk from the picture's edge through the other pixels,
// from each to the four beside it, never comes near the centre (within 0.6
// of the ring's radius). A ring with a gap lets the walk in.
bool ringIsClosed(const QImage& picture, int minimumDarkness) {
    const int width = picture.width();
    const int height = picture.height();
    const QPointF centre((width - 1) / 2.0, (height - 1) / 2.0);
    const double inner = 0.6 * std::min(width, height) / 2.0;
    std::vector<bool> seen(static_cast<std::size_t>(width * height), false);
    std::vector<QPoint> next;
    for (int x = 0; x < width; ++x) {
        next.insert(next.end(), {QPoint(x, 0), QPoint(x, height - 1)});
    }
    for (int y = 0; y < height; ++y) {
        next.insert(next.end(), {QPoint(0, y), QPoint(width - 1, y)});
    }
    while (!next.empty()) {
        const QPoint p = next.back();
        next.pop_back();
        if (p.x() < 0 || p.y() < 0 || p.x() >= width || p.y() >= height) {
            continue;
        }
        const auto index = static_cast<std::size_t>(p.y() * width + p.x());
        if (seen[index] || darkness(picture.pixel(p)) >= minimumDarkness) {
            continue;
        }
        seen[index] = true;
        if (std::hypot(p.x() - centre.x(), p.y() - centre.y()) < inner) {
            return false;
        }
        next.insert(next.end(),
                    {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    return true;
}

struct SlotRow {
    const char* name;
    int chart; // the chart's side
    int slot;  // the slot's side
};

class SlotPictureTest : public UserTest, public ::testing::WithParamInterface<SlotRow> {
protected:
    // A chart of side pixels drawn into a window's client area as the
    // program draws one: a wedge out to the outline, one to half of it.
    QImage drawChart(int side) {
        HWND hWnd = makeWindow();
        HDC hdc = GetDC(hWnd);
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        PatBlt(hdc, 0, 0, side, side, WHITENESS);
        Ellipse(hdc, 0, 0, side, side);
        HGDIOBJ old = SelectObject(hdc, green);
        Pie(hdc, 0, 0, side, side, side, 0, 0, 0);
        SelectObject(hdc, red);
        Pie(hdc, side / 4, side / 4, side - side / 4, side - side / 4, 0, side, side, side);
        SelectObject(hdc, old);
        QImage chart(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const COLORREF c = GetPixel(hdc, x, y);
                chart.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        }
        ReleaseDC(hWnd, hdc);
        DeleteObject(green);
        DeleteObject(red);
        return chart;
    }
};

// A blend of the outline with white or a wedge is still the ring where at
// least an eighth of the pixel is outline (darkness 32 of 255); the drawn
// chart's own outline is black.
TEST_P(SlotPictureTest, OutlineStaysAClosedRing) {
    const SlotRow& row = GetParam();
    const QImage chart = drawChart(row.chart);
    ASSERT_TRUE(ringIsClosed(chart, 255)) << "the drawn chart's own outline is not closed";
    const QImage picture = pelmar::slotPicture(chart, row.slot);
    ASSERT_EQ(picture.size(), QSize(row.slot, row.slot));
    EXPECT_TRUE(ringIsClosed(picture, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Slots, SlotPictureTest,
    ::testing::Values(SlotRow{"from_32_into_16", 32, 16}, SlotRow{"from_32_into_22", 32, 22},
                      SlotRow{"from_32_into_24", 32, 24}, SlotRow{"from_32_as_it_is", 32, 32},
                      SlotRow{"from_32_into_48", 32, 48}, SlotRow{"from_64_into_16", 64, 16},
                      SlotRow{"from_64_into_22", 64, 22}, SlotRow{"from_64_into_24", 64, 24},
                      SlotRow{"from_64_into_32", 64, 32}, SlotRow{"from_64_into_48", 64, 48}),
    RowName{});

TEST(SlotPicture, ChartOfTheSlotsSizeIsShownAsItIs) {
    QImage chart(22, 22, QImage::Format_RGB32);
    chart.fill(Qt::green);
    chart.setPixel(3, 4, qRgb(0, 0, 0));
    EXPECT_EQ(pelmar::slotPicture(chart, 22), chart);
}

} // namespace
