// DrawChart on the fake readings: what it paints into the window, and that
// it gives back everything it made.
#include "chart_fixture.h"
#include "geometry.h"
#include "readout.h"
#include "test_rows.h"

#include <string>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;

// Degrees counter-clockwise from 3 o'clock of a direction given counter-
// clockwise from straight down.
double fromDown(double angle) {
    return std::fmod(270.0 + angle, 360.0);
}

// A clock position of the hour hand as degrees counter-clockwise from
// 3 o'clock.
double clockPosition(int hours, int minutes) {
    return std::fmod(90.0 - (hours % 12 + minutes / 60.0) * 30.0 + 720.0, 360.0);
}

// The direction of boundary i of n as the chart defines it, from the centre
// (W / 2, H / 2) to (2W sin t, 2H cos t), in degrees counter-clockwise from
// 3 o'clock.
double boundaryDirection(int i, int n, int W, int H) {
    const double t = i * (6.28318530718 / n);
    const double dx = 2.0 * W * std::sin(t) - W / 2.0;
    const double dy = 2.0 * H * std::cos(t) - H / 2.0;
    return std::fmod(std::atan2(-dy, dx) / degrees + 360.0, 360.0);
}

constexpr double margin = 3.0; // degrees either side of a boundary

using DrawChartTest = ChartTest;

TEST_F(DrawChartTest, ScriptedReadingsGiveTheValuesAsked) {
    const std::vector<double> values = {0.5, 1.0, 0.35, 0.5, -0.5, 0.8, 0.0};
    scriptAxes(values);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(SampleAxis(static_cast<SHORT>(i)), values[i], 0.01) << "axis " << i;
    }
}

// Sectors on the rendered pixels: just past each boundary (counter-
// clockwise) is the colour of the axis it starts, just before it the colour
// of the axis before.
struct SectorCase {
    std::string name;
    int width, height;
    std::vector<double> values;
    std::vector<double> boundaries; // degrees counter-clockwise from 3 o'clock
    double fraction;                // how far out from the centre to look
};

class SectorTest : public ChartTest, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(SectorTest, EachAxisFillsItsOwnSector) {
    const SectorCase& c = GetParam();
    makeWindow(c.width, c.height);
    drawChartOf(c.values);
    const std::size_t n = c.values.size();
    ASSERT_EQ(c.boundaries.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        const QRgb own = statusColour(c.values[i]);
        const QRgb previous = statusColour(c.values[(i + n - 1) % n]);
        ASSERT_NE(own, previous) << "neighbours need different colours to show the boundary";
        EXPECT_EQ(pixelAt(c.boundaries[i] + margin, c.fraction), own) << "after boundary " << i;
        EXPECT_EQ(pixelAt(c.boundaries[i] - margin, c.fraction), previous)
            << "before boundary " << i;
    }
}

std::vector<double> sixOnSquare() {
    std::vector<double> angles;
    for (double fromStraightDown : {341.6, 67.9, 140.6, 191.3, 236.1, 282.6}) {
        angles.push_back(fromDown(fromStraightDown));
    }
    return angles;
}

std::vector<double> onClock(const std::vector<std::pair<int, int>>& positions) {
    std::vector<double> angles;
    for (auto [hours, minutes] : positions) {
        angles.push_back(clockPosition(hours, minutes));
    }
    return angles;
}

std::vector<double> byFormula(int n, int W, int H) {
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) {
        angles.push_back(boundaryDirection(i, n, W, H));
    }
    return angles;
}

const std::vector<double> alternatingSix = {1.0, 0.5, 1.0, 0.5, 1.0, 0.5};
const std::vector<double> threeColourFive = {1.0, 0.5, 0.35, 1.0, 0.5};

INSTANTIATE_TEST_SUITE_P(
    Sectors, SectorTest,
    ::testing::Values(
        SectorCase{"SixOnSquareInDegrees", 400, 400, alternatingSix, sixOnSquare(), 0.4},
        SectorCase{"SixOnSquareOnTheClock", 400, 400, alternatingSix,
                   onClock({{6, 37}, {3, 44}, {1, 19}, {11, 37}, {10, 8}, {8, 35}}), 0.4},
        SectorCase{"FiveOnSquareOnTheClock", 400, 400, threeColourFive,
                   onClock({{6, 37}, {3, 10}, {12, 35}, {10, 43}, {8, 54}}), 0.28},
        SectorCase{"SixOnWideArea", 600, 300, alternatingSix, byFormula(6, 600, 300), 0.4},
        SectorCase{"FiveOnTallArea", 240, 480, threeColourFive, byFormula(5, 240, 480), 0.28}),
    [](const ::testing::TestParamInfo<SectorCase>& info) { return info.param.name; });

TEST_F(DrawChartTest, TheIconShowsEveryWedgeInItsSector) {
    // At 32 x 32 there is no room for a margin of a few degrees near the
    // centre; look at the middle of each sector instead.
    makeWindow(32, 32);
    drawChartOf(alternatingSix);
    const std::vector<double> bounds = sixOnSquare();
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const double end = bounds[(i + 1) % bounds.size()];
        const double middle = bounds[i] + std::fmod(end - bounds[i] + 360.0, 360.0) / 2;
        EXPECT_EQ(pixelAt(middle, 0.3), statusColour(alternatingSix[i])) << "axis " << i;
    }
}

TEST_F(DrawChartTest, PaintsWhiteBackgroundAndTheBlackOutline) {
    makeWindow(101, 61);
    drawChartOf({0.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(pixels().pixel(0, 0), white);
    EXPECT_EQ(pixels().pixel(100, 60), white);
    EXPECT_EQ(pixels().pixel(0, 30), black);   // left end of the outline
    EXPECT_EQ(pixels().pixel(100, 30), black); // right end
    EXPECT_EQ(pixels().pixel(50, 0), black);   // top
    EXPECT_EQ(pixels().pixel(50, 60), black);  // bottom
    EXPECT_EQ(pixels().pixel(30, 30), white);  // inside, white brush
}

TEST_F(DrawChartTest, ZeroValuesCollapseToNothing) {
    makeWindow(64, 64);
    drawChartOf({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb p = pixels().pixel(x, y);
            ASSERT_TRUE(p == white || p == black) << x << "," << y;
        }
    }
}

TEST_F(DrawChartTest, ANegativeValueDrawsAnEmptyWedge) {
    makeWindow(200, 200);
    // Axis 4 (task headroom) is over its limit.
    drawChartOf({1.0, 1.0, 1.0, 1.0, -0.5, 1.0});
    const std::vector<double> bounds = sixOnSquare();
    const double middleOfAxis4 = (bounds[4] + bounds[5]) / 2;
    EXPECT_EQ(pixelAt(middleOfAxis4, 0.1), white);
    EXPECT_EQ(pixelAt(middleOfAxis4, 0.6), white);
    const double middleOfAxis3 = (bounds[3] + bounds[4]) / 2;
    EXPECT_EQ(pixelAt(middleOfAxis3, 0.6), green);
}

TEST_F(DrawChartTest, AtTheReferenceLevelTheWedgeMeetsTheOutline) {
    makeWindow(300, 200);
    drawChartOf({1.0, 1.0, 1.0, 1.0, 1.0});
    const double a = 299 / 2.0;
    const double b = 199 / 2.0;
    for (double angle = 7.0; angle < 360.0; angle += 20.0) {
        // Walking out from the centre, the first white pixel lies on the
        // outline or beyond: there is no gap between wedge and outline.
        const double c = std::cos(angle * degrees);
        const double s = std::sin(angle * degrees);
        const double radius = a * b / std::hypot(b * c, a * s);
        double firstWhite = 0;
        int greens = 0;
        for (double r = 0; r < radius + 3; r += 0.25) {
            const QPoint p(static_cast<int>(std::lround(a + r * c)),
                           static_cast<int>(std::lround(b - r * s)));
            if (!pixels().rect().contains(p) || pixels().pixel(p) == white) {
                firstWhite = r; // or the edge of the area, if that comes first
                break;
            }
            greens += pixels().pixel(p) == green;
        }
        EXPECT_GT(firstWhite, radius - 1.0) << "angle " << angle;
        EXPECT_GT(greens, 0) << "angle " << angle;
    }
}

TEST_F(DrawChartTest, AboveTheReferenceTheWedgeIsClippedAtTheBitmapEdges) {
    makeWindow(200, 200);
    // Axis 0 covers the lower right: its sector holds 6 o'clock to past 3.
    drawChartOf({1.0, 0.5, 0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(pixels().pixel(199, 199), white); // the corner is outside the outline
    drawChartOf({1.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(pixels().pixel(199, 199), green);
    EXPECT_EQ(pixels().pixel(199, 150), green); // along the right edge
    EXPECT_EQ(pixels().pixel(130, 199), green); // along the bottom edge
}

TEST_F(DrawChartTest, ValuesAboveRootTwoAllGiveTheSamePicture) {
    makeWindow(120, 80);
    drawChartOf({1.5, 0.5, 1.0, 0.5, 1.0, 0.5});
    const QImage atOneAndAHalf = pixels().copy();
    drawChartOf({2.0, 0.5, 1.0, 0.5, 1.0, 0.5});
    EXPECT_EQ(pixels(), atOneAndAHalf);
    drawChartOf({4000.0, 0.5, 1.0, 0.5, 1.0, 0.5});
    EXPECT_EQ(pixels(), atOneAndAHalf);
}

// The pointer's axis and the drawn chart agree: every pixel drawn in a
// status colour lies in the sector of an axis of that colour. The values
// cycle green, yellow, red, so that neighbours differ.
struct AgreementCase {
    std::string name;
    int width, height;
    std::size_t axes;
};

class PointerAgreementTest : public ChartTest,
                             public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(PointerAgreementTest, EveryColouredPixelIsInTheSectorOfItsAxis) {
    const AgreementCase& c = GetParam();
    std::vector<double> values;
    for (std::size_t i = 0; i < c.axes; ++i) {
        values.push_back(std::vector<double>{0.95, 0.6, 0.3}[i % 3]);
    }
    makeWindow(c.width, c.height);
    drawChartOf(values);
    const WORD n = static_cast<WORD>(c.axes);
    int coloured = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const QRgb p = pixels().pixel(x, y);
            if (p != green && p != yellow && p != red) {
                continue;
            }
            ++coloured;
            const SHORT axis = AxisAtPoint(n, static_cast<INT>(c.width), static_cast<INT>(c.height),
                                           POINT{static_cast<INT>(x), static_cast<INT>(y)});
            ASSERT_GE(axis, 0) << x << "," << y;
            ASSERT_EQ(statusColour(values[static_cast<std::size_t>(axis)]), p)
                << x << "," << y << " of axis " << axis;
        }
    }
    EXPECT_GT(coloured, c.width * c.height / 8);
}

INSTANTIATE_TEST_SUITE_P(Areas, PointerAgreementTest,
                         ::testing::Values(AgreementCase{"SixOnSquare", 300, 300, 6},
                                           AgreementCase{"FiveOnWide", 400, 160, 5},
                                           AgreementCase{"EightOnTall", 150, 330, 8},
                                           AgreementCase{"SixOnTheIcon", 32, 32, 6}),
                         [](const ::testing::TestParamInfo<AgreementCase>& info) {
                             return info.param.name;
                         });

TEST_F(DrawChartTest, SamplesEveryAxisInOrder) {
    makeWindow(32, 32);
    drawChartOf({1.0, 1.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5});
    EXPECT_EQ(fake->queriedDrives, (std::vector<unsigned>{3, 4, 5}));
    EXPECT_EQ(fake->createdFiles.size(), 1u); // the probe, once
    EXPECT_EQ(fake->openFiles, 0);
}

// Twenty-six drives: every one an axis. C: to Z: are asked about and drawn
// full; the two past Z: ask nothing and are drawn as failed drives, empty
// sectors, where the chart shows white inside the outline.
TEST_F(DrawChartTest, DrivesPastZAreAxesThatAskNothingAndDrawEmpty) {
    makeWindow(400, 400);
    std::vector<double> values(5 + 24, 1.0);
    scriptAxes(values);
    Settings.axisCount = 5 + 26;
    DrawChart(window);

    std::vector<unsigned> letters;
    for (unsigned drive = 3; drive <= 26; ++drive) {
        letters.push_back(drive);
    }
    EXPECT_EQ(fake->queriedDrives, letters);
    // The axis whose sector holds the point.
    const auto axisAt = [](const QPoint& p) {
        return AxisAtPoint(31, 400, 400, POINT{static_cast<INT>(p.x()), static_cast<INT>(p.y())});
    };
    std::vector<int> seen(31, 0);
    for (int step = 0; step < 720; ++step) {
        const double angle = step / 2.0;
        const QPoint p = pointAt(angle, 0.6);
        const SHORT nAxis = axisAt(p);
        ASSERT_GE(nAxis, 0);
        // Points within a degree of a boundary may take the outline's pixels.
        if (axisAt(pointAt(angle - 1, 0.6)) != nAxis || axisAt(pointAt(angle + 1, 0.6)) != nAxis)
            continue;
        const bool white = pixels().pixel(p) == qRgb(255, 255, 255);
        EXPECT_EQ(white, nAxis >= 29) << "axis " << nAxis << " at " << angle << " degrees";
        seen[nAxis]++;
    }
    EXPECT_GT(seen[28], 0) << "Z:'s sector";
    EXPECT_GT(seen[29], 0) << "the first sector past Z:";
    EXPECT_GT(seen[30], 0) << "the last sector";
    EXPECT_EQ(ReadoutLines(szReadout), 32);
}

TEST_F(DrawChartTest, CopiesIntoTheWindowInOneTransfer) {
    WindowSurface& surface = makeWindow(64, 48);
    int updates = 0;
    surface.changed = [&updates] { ++updates; };
    drawChartOf(alternatingSix);
    EXPECT_EQ(updates, 1);
    DrawChart(window);
    EXPECT_EQ(updates, 2);
}

TEST_F(DrawChartTest, ReleasesEverythingItMade) {
    makeWindow(64, 64);
    const GdiCounts start = liveGdiObjects();
    for (int tick = 0; tick < 3; ++tick) {
        drawChartOf(threeColourFive);
        EXPECT_EQ(liveGdiObjects(), start) << "tick " << tick;
    }
}

TEST_F(DrawChartTest, LeavesTheStatusBrushesUsable) {
    makeWindow(64, 64);
    drawChartOf(alternatingSix);
    HDC hdc = GetDC(window);
    SelectObject(hdc, redBrush);
    EXPECT_TRUE(PatBlt(hdc, 0, 0, 1, 1, PATCOPY));
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(255, 0, 0));
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    ReleaseDC(window, hdc);
}

TEST_F(DrawChartTest, WithoutAClientAreaDrawsNothingAndLeaksNothing) {
    scriptAxes(alternatingSix);
    DrawChart(window);                        // no surface: GetDC fails
    EXPECT_EQ(fake->createdFiles.size(), 1u); // it still sampled
    EXPECT_EQ(findSurface(window), nullptr) << "no client area was made to draw on";
    EXPECT_EQ(liveGdiObjects(), before) << "every object it made is released";
}

TEST_F(DrawChartTest, AnEmptyClientAreaIsHarmless) {
    makeWindow(0, 0);
    drawChartOf(alternatingSix);
    EXPECT_TRUE(pixels().isNull() || pixels().size().isEmpty());
}

TEST_F(DrawChartTest, NoAxesGivesTheOutlineAlone) {
    makeWindow(40, 40);
    drawChartOf({});
    EXPECT_EQ(pixels().pixel(0, 20), black);
    EXPECT_EQ(pixels().pixel(20, 20), white);
}

} // namespace
} // namespace pelmar::test
