// The wedge geometry and the choice of brush, without drawing.
#include "chart.h"
#include "geometry.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Checks the arithmetic of the chart on plain numbers, with no window, device context or real
// brush. Tables of rows feed the brush choice, the box scaled by a value, the boundary points of a
// wedge, the axis under a pixel and the box round a sector. Wedges are reached through one WEDGE
// carried from axis 0 upwards, in the order the chart uses. Angles are compared in degrees
// counter-clockwise from straight down, and several tests set one function against another or
// against figures worked out here.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Wedge i of n, reached as the chart reaches it: every wedge before it in
// turn on the same WEDGE.
WEDGE wedgeOf(WORD i, WORD n, AxisValue v, INT W, INT H) {
    // The struct starts zeroed and passes through the calls for k = 0 to i, so i = 2 makes three
    // calls and returns what the last one left. A single call for wedge 2 would hand NextWedge a
    // struct no earlier wedge has been through.
    WEDGE w{};
    for (WORD k = 0; k <= i; ++k) {
        NextWedge(k, n, v, W, H, &w);
    }
    return w;
}

// The expected brush is the address of a global, not a handle: the rows are built before SetUp
// runs, when the globals do not yet hold the test handles. The test reads through the pointer once
// they do.
struct BrushCase {
    std::string name;
    AxisValue value;
    HBRUSH* expected;
};

class WedgeBrushTest : public ::testing::TestWithParam<BrushCase> {
protected:
    // The handles are made-up numbers that are only compared. They must differ from each other, or
    // a wrong choice of brush would still compare equal.
    void SetUp() override {
        // Three distinct handles stand for the status brushes.
        redBrush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1001});
        yellowBrush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1002});
        greenBrush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1003});
    }
    // Put back to null so that no later test in the same program finds a made-up handle in the
    // globals.
    void TearDown() override { redBrush = yellowBrush = greenBrush = nullptr; }
};

TEST_P(WedgeBrushTest, ChoosesByStrictThresholds) {
    EXPECT_EQ(WedgeBrush(GetParam().value), *GetParam().expected);
}

// Both thresholds belong to the band below them: 0.75 is yellow and 0.76 green, 0.4 is red and
// 0.41 yellow. NaN compares false with any threshold, so it has to end in the red that is left
// when no comparison holds.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, WedgeBrushTest,
    ::testing::Values(BrushCase{"JustAboveGreen", 0.76, &greenBrush},
                      BrushCase{"GreenThresholdItselfIsYellow", 0.75, &yellowBrush},
                      BrushCase{"JustAboveYellow", 0.41, &yellowBrush},
                      BrushCase{"YellowThresholdItselfIsRed", 0.4, &redBrush},
                      BrushCase{"ReferenceLevel", 1.0, &greenBrush},
                      BrushCase{"FarAbove", 250.0, &greenBrush},
                      BrushCase{"Infinite", infinity, &greenBrush},
                      BrushCase{"Zero", 0.0, &redBrush}, BrushCase{"Negative", -0.5, &redBrush},
                      BrushCase{"NegativeInfinite", -infinity, &redBrush},
                      BrushCase{"NotANumber", nan, &redBrush}),
    RowName());

// The expected edges are client coordinates and may lie outside the area, as a value above 1 makes
// the box larger than the window.
struct BoxCase {
    std::string name;
    AxisValue value;
    INT width, height;
    RECT expected;
};

class WedgeBoxTest : public ::testing::TestWithParam<BoxCase> {};

// The RECT is passed in unset, so WedgeBox has to write each of the four edges whatever the value,
// NaN included.
TEST_P(WedgeBoxTest, IsCentredAndScaledByTheValue) {
    const BoxCase& c = GetParam();
    RECT rc;
    WedgeBox(c.value, c.width, c.height, &rc);
    EXPECT_EQ(rc.left, c.expected.left);
    EXPECT_EQ(rc.top, c.expected.top);
    EXPECT_EQ(rc.right, c.expected.right);
    EXPECT_EQ(rc.bottom, c.expected.bottom);
}

// The size is the value times the side, cut to a whole number; left is half of what remains, and
// right is the side less left. For 1.5 on 32 that is 48, (32 - 48) / 2 = -8 and 32 + 8 = 40. A
// zero on an odd side still leaves one pixel: 33 / 2 = 16 and 33 - 16 = 17. In the last row 30000
// + 15000 = 45000 is held at 32767.
INSTANTIATE_TEST_SUITE_P(
    Boxes, WedgeBoxTest,
    ::testing::Values(
        BoxCase{"HalfOf32", 0.5, 32, 32, {8, 8, 24, 24}},
        // dx = 16 (16.5 truncated), left = 8 (8.5 truncated), right = 33 - 8.
        BoxCase{"HalfOf33Wide", 0.5, 33, 32, {8, 8, 25, 24}},
        BoxCase{"ReferenceLevelIsTheClientArea", 1.0, 32, 32, {0, 0, 32, 32}},
        BoxCase{"ReferenceLevelNonSquare", 1.0, 400, 250, {0, 0, 400, 250}},
        BoxCase{"ZeroCollapsesToTheCentre", 0.0, 32, 32, {16, 16, 16, 16}},
        BoxCase{"ZeroOnOddSize", 0.0, 33, 31, {16, 15, 17, 16}},
        BoxCase{"AboveOneIsLargerThanTheArea", 1.5, 32, 32, {-8, -8, 40, 40}},
        // dx = 52 (52.8 truncated); (33 - 52) / 2 truncates toward zero to -9.
        BoxCase{"NegativeHalfTruncatesTowardZero", 1.6, 33, 33, {-9, -9, 42, 42}},
        BoxCase{"HeldAtTwo", 3.0, 32, 32, {-16, -16, 48, 48}},
        BoxCase{"HugeValueHeldAtTwo", 1e300, 32, 32, {-16, -16, 48, 48}},
        BoxCase{"InfinityHeldAtTwo", infinity, 32, 32, {-16, -16, 48, 48}},
        BoxCase{"NegativeIsEmpty", -0.5, 32, 32, {16, 16, 16, 16}},
        BoxCase{"NotANumberIsEmpty", nan, 32, 32, {16, 16, 16, 16}},
        BoxCase{"LargeAreaStaysInRange", 2.0, 16000, 16000, {-8000, -8000, 24000, 24000}},
        BoxCase{"BeyondTheRangeStopsAtItsEnd", 2.0, 30000, 30000, {-15000, -15000, 32767, 32767}}),
    RowName());

// Values inside the range must come back unchanged, hence the exact comparison. NaN has to become
// 0: it fails both range comparisons, so a clamp that merely replaces what is too small or too
// large would let it through.
TEST(GeometryValue, HoldsTheValueWithinZeroAndTwo) {
    EXPECT_EQ(GeometryValue(0.3), 0.3);
    EXPECT_EQ(GeometryValue(1.9), 1.9);
    EXPECT_EQ(GeometryValue(2.5), GEOMETRY_MAX_VALUE);
    EXPECT_EQ(GeometryValue(-1.0), 0.0);
    EXPECT_EQ(GeometryValue(nan), 0.0);
}

// Boundary points are measured from the top left corner of the client area, not from its centre.
// At angle 0 the sine is 0 and the cosine 1, which gives (0, 2 * 32), a point well below the area.
TEST(NextWedge, FirstBoundaryIsStraightDownFromTheCorner) {
    WEDGE w;
    w = wedgeOf(0, 6, 1.0, 32, 32);
    EXPECT_EQ(w.ptStart.x, 0);
    EXPECT_EQ(w.ptStart.y, 64);
}

// With the eleven-decimal turn, a sixth of it is a little more than 60
// degrees, so 64 cos(a) is just below 32 and truncates to 31 (the exact
// turn would give 32).
TEST(NextWedge, PointsUseTheElevenDecimalTurnAndTruncate) {
    WEDGE w;
    w = wedgeOf(0, 6, 0.5, 32, 32);
    EXPECT_EQ(w.ptEnd.x, 55); // 64 sin(a) = 55.43
    EXPECT_EQ(w.ptEnd.y, 31);
    // The same call fills the box from the value: 0.5 of 32 is 16, centred from 8 to 24.
    EXPECT_EQ(w.rcBox.left, 8);
    EXPECT_EQ(w.rcBox.right, 24);
}

// The value may change the box but not the two points. AxisAtPoint is given no value, so it could
// not follow boundaries that moved with the reading.
TEST(NextWedge, PointsDependOnlyOnTheBoundaryNotTheValue) {
    WEDGE small, large;
    small = wedgeOf(2, 5, 0.1, 40, 30);
    large = wedgeOf(2, 5, 1.8, 40, 30);
    EXPECT_EQ(small.ptStart.x, large.ptStart.x);
    EXPECT_EQ(small.ptStart.y, large.ptStart.y);
    EXPECT_EQ(small.ptEnd.x, large.ptEnd.x);
    EXPECT_EQ(small.ptEnd.y, large.ptEnd.y);
}

TEST(NextWedge, BoundaryPointsBeyondTheRangeStopAtItsEnd) {
    WEDGE w;
    // The boundaries lie at 60 and 120 degrees, where 60000 times the sine is about 51961 and is
    // held at 32767. The slightly long turn shows only in the first cosine: 29999.99... truncates
    // to 29999, while -30000.00... truncates toward zero to -30000.
    w = wedgeOf(1, 6, 1.0, 30000, 30000); // 60000 sin and cos of the boundaries
    EXPECT_EQ(w.ptStart.x, 32767);
    EXPECT_EQ(w.ptStart.y, 29999); // 60000 cos(60.0000...1 degrees)
    EXPECT_EQ(w.ptEnd.x, 32767);
    EXPECT_EQ(w.ptEnd.y, -30000);
}

struct SizeCase {
    std::string name;
    WORD axes;
    INT width, height;
};

class WedgeTilingTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WedgeTilingTest, EachWedgeStartsWhereThePreviousEnded) {
    const SizeCase& c = GetParam();
    for (WORD i = 0; i < c.axes; ++i) {
        WEDGE current, next;
        current = wedgeOf(i, c.axes, 1.0, c.width, c.height);
        // The remainder makes the last wedge meet wedge 0, so the ring must close. The end of the
        // last one is at the full eleven-decimal turn, whose sine is about 4e-13 and truncates to
        // the same 0 that wedge 0 starts from.
        next = wedgeOf(static_cast<WORD>((i + 1) % c.axes), c.axes, 1.0, c.width, c.height);
        EXPECT_EQ(current.ptEnd.x, next.ptStart.x) << "axis " << i;
        EXPECT_EQ(current.ptEnd.y, next.ptStart.y) << "axis " << i;
    }
}

TEST_P(WedgeTilingTest, EachWedgeStartsOnItsBoundaryOfTheElevenDecimalTurn) {
    const SizeCase& c = GetParam();
    for (WORD i = 0; i < c.axes; ++i) {
        // The turn is divided by the count first and multiplied after. Another order could differ
        // in the last bit, and next to a whole number truncation would turn that into a full
        // pixel.
        const double t = i * (6.28318530718 / c.axes);
        const WEDGE w = wedgeOf(i, c.axes, 0.5, c.width, c.height);
        EXPECT_EQ(w.ptStart.x, static_cast<INT>(2.0 * c.width * std::sin(t))) << "axis " << i;
        EXPECT_EQ(w.ptStart.y, static_cast<INT>(2.0 * c.height * std::cos(t))) << "axis " << i;
    }
}

TEST_P(WedgeTilingTest, BoundariesGoOnceRoundCounterClockwise) {
    const SizeCase& c = GetParam();
    // Halved as doubles, so that an odd side keeps its half: 33 gives 16.5.
    const double cx = c.width / 2.0;
    const double cy = c.height / 2.0;
    double total = 0;
    for (WORD i = 0; i < c.axes; ++i) {
        WEDGE w;
        w = wedgeOf(i, c.axes, 1.0, c.width, c.height);
        // Screen angles, counter-clockwise (y grows downward).
        const double from = std::atan2(cy - w.ptStart.y, w.ptStart.x - cx);
        const double to = std::atan2(cy - w.ptEnd.y, w.ptEnd.x - cx);
        // atan2 jumps from +180 to -180 degrees on the left side. The remainder brings the
        // difference back to within half a turn, so going from 170 to -170 counts as 20 and not
        // -340. A wedge running clockwise comes out negative.
        const double sweep = std::remainder(to - from, 2 * std::numbers::pi);
        EXPECT_GT(sweep, 0.0) << "axis " << i;
        total += sweep;
    }
    // Positive sweeps alone would also allow going round twice; the sum of exactly one turn rules
    // that out.
    EXPECT_NEAR(total, 2 * std::numbers::pi, 1e-9);
}

// Twenty-nine axes are the five fixed ones and the 24 drives from C: to Z:. The unequal and odd
// sizes keep width and height from being exchanged unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WedgeTilingTest,
    ::testing::Values(SizeCase{"SixOn32", 6, 32, 32}, SizeCase{"FiveOn32", 5, 32, 32},
                      SizeCase{"SixOn400", 6, 400, 400}, SizeCase{"FiveWide", 5, 400, 200},
                      SizeCase{"SixTall", 6, 150, 300}, SizeCase{"AllDrives", 29, 400, 400},
                      SizeCase{"OddSize", 7, 33, 31}),
    RowName());

// The screen angle of boundary i, counter-clockwise from straight down, in
// degrees, from the centre (W / 2, H / 2) to its point.
double boundaryFromDown(WORD i, WORD n, INT W, INT H) {
    WEDGE w;
    w = wedgeOf(i, n, 1.0, W, H);
    // With x given before y, atan2 measures from straight down towards the right, which is
    // counter-clockwise on the screen. Boundary 0 on 400 x 400 is the point (0, 800), that is
    // (-200, 600) from the centre: -18.4 degrees, which the next line turns into 341.6.
    const double angle = std::atan2(w.ptStart.x - W / 2.0, w.ptStart.y - H / 2.0);
    return std::fmod(angle * 180.0 / std::numbers::pi + 360.0, 360.0);
}

TEST(Boundaries, SixAxesOnASquareLieWhereTheChartHasThem) {
    // The steps are uneven, from 44.8 to 86.3 degrees, because the points are spaced evenly round
    // the corner but seen from the centre. The tolerance covers their truncation to whole pixels.
    const double expected[] = {341.6, 67.9, 140.6, 191.3, 236.1, 282.6};
    for (WORD i = 0; i < 6; ++i) {
        EXPECT_NEAR(boundaryFromDown(i, 6, 400, 400), expected[i], 0.1) << "boundary " << i;
    }
}

// A clock position (hours and minutes of the hour hand) as degrees
// counter-clockwise from straight down.
double clockFromDown(int hours, int minutes) {
    // An hour is 30 degrees of the hour hand and 12 counts as 0. Thus 3:44 is 112 degrees
    // clockwise from the top, or 180 - 112 = 68 from straight down.
    const double clockwiseFromTwelve = (hours % 12 + minutes / 60.0) * 30.0;
    return std::fmod(180.0 - clockwiseFromTwelve + 360.0, 360.0);
}

TEST(Boundaries, SixAxesOnASquareOnTheClock) {
    // The positions run backwards round the dial as i grows. One minute moves the hour hand by
    // half a degree, which is the tolerance below.
    const int clock[][2] = {{6, 37}, {3, 44}, {1, 19}, {11, 37}, {10, 8}, {8, 35}};
    for (WORD i = 0; i < 6; ++i) {
        EXPECT_NEAR(boundaryFromDown(i, 6, 400, 400), clockFromDown(clock[i][0], clock[i][1]), 0.5)
            << "boundary " << i;
    }
}

TEST(Boundaries, FiveAxesOnASquareOnTheClock) {
    const int clock[][2] = {{6, 37}, {3, 10}, {12, 35}, {10, 43}, {8, 54}};
    for (WORD i = 0; i < 5; ++i) {
        EXPECT_NEAR(boundaryFromDown(i, 5, 400, 400), clockFromDown(clock[i][0], clock[i][1]), 0.5)
            << "boundary " << i;
    }
}

// The pixel at a screen angle (degrees counter-clockwise from straight
// down) and a fraction of the way from the centre to the outline.
POINT pixelTowards(double fromDown, double fraction, INT W, INT H) {
    const double a = W / 2.0;
    const double b = H / 2.0;
    const double dx = std::sin(fromDown * std::numbers::pi / 180.0);
    const double dy = std::cos(fromDown * std::numbers::pi / 180.0);
    // The distance from the centre to the ellipse inscribed in the area, along a unit direction.
    // Straight to the right on 600 x 300 it is 300 * 150 / 150 = 300, half the width.
    const double radius = a * b / std::hypot(b * dx, a * dy);
    const double x = a + fraction * radius * dx;
    const double y = b + fraction * radius * dy;
    // Pixel x covers x to x + 1 and has its centre at x + 0.5, so half is taken off before
    // rounding to find the pixel whose centre is nearest.
    return POINT{static_cast<INT>(std::lround(x - 0.5)), static_cast<INT>(std::lround(y - 0.5))};
}

// Boundary i of n from the chart's formula, worked out here on its own: the
// ray from the centre (W / 2, H / 2) to (2W sin t, 2H cos t), in degrees
// counter-clockwise from straight down.
double formulaFromDown(int i, int n, int W, int H) {
    // No truncation here, so the angles differ by a fraction of a degree from those of the
    // whole-pixel points; the tests stay 2 degrees clear of them.
    const double t = i * (6.28318530718 / n);
    const double dx = 2.0 * W * std::sin(t) - W / 2.0;
    const double dy = 2.0 * H * std::cos(t) - H / 2.0;
    return std::fmod(std::atan2(dx, dy) * 180.0 / std::numbers::pi + 360.0, 360.0);
}

struct HitCase {
    std::string name;
    WORD axes;
    INT width, height;
    std::vector<double> boundaries; // degrees counter-clockwise from straight down
};

class AxisAtPointTest : public ::testing::TestWithParam<HitCase> {};

// Just counter-clockwise of a boundary lies the axis it starts, just
// clockwise the axis before it; near the centre and near the outline alike.
TEST_P(AxisAtPointTest, EachSideOfEveryBoundary) {
    const HitCase& c = GetParam();
    // The loop indexes the list by axis, so a row with too few angles has to stop here.
    ASSERT_EQ(c.boundaries.size(), c.axes);
    for (WORD i = 0; i < c.axes; ++i) {
        // Adding the count first keeps axis 0 from giving -1: of six axes, the one before 0 is 5.
        const SHORT before = static_cast<SHORT>((i + c.axes - 1) % c.axes);
        for (double fraction : {0.3, 0.9}) {
            // The shortest half side in the table is 100, so at fraction 0.3 the pixel is at least
            // 30 from the centre and 2 degrees are about one pixel there. A smaller offset could
            // round onto the boundary itself.
            const POINT after = pixelTowards(c.boundaries[i] + 2.0, fraction, c.width, c.height);
            const POINT ahead = pixelTowards(c.boundaries[i] - 2.0, fraction, c.width, c.height);
            EXPECT_EQ(AxisAtPoint(c.axes, c.width, c.height, after), static_cast<SHORT>(i))
                << "after boundary " << i << " at " << fraction;
            EXPECT_EQ(AxisAtPoint(c.axes, c.width, c.height, ahead), before)
                << "before boundary " << i << " at " << fraction;
        }
    }
}

TEST_P(AxisAtPointTest, OutsideTheOutlineIsNoAxis) {
    const HitCase& c = GetParam();
    const INT right = static_cast<INT>(c.width - 1);
    const INT bottom = static_cast<INT>(c.height - 1);
    for (POINT corner : {POINT{0, 0}, POINT{right, 0}, POINT{0, bottom}, POINT{right, bottom}}) {
        EXPECT_EQ(AxisAtPoint(c.axes, c.width, c.height, corner), -1)
            << corner.x << "," << corner.y;
    }
    // Twelve directions, 5 to 335 degrees. Three hundredths of a half side of at least 100 are 3
    // pixels or more, so rounding cannot carry a pixel across the outline. Some outside points
    // also lie beyond the client area and must give -1 too.
    for (double fromDown = 5.0; fromDown < 360.0; fromDown += 30.0) {
        const POINT inside = pixelTowards(fromDown, 0.97, c.width, c.height);
        const POINT outside = pixelTowards(fromDown, 1.03, c.width, c.height);
        EXPECT_GE(AxisAtPoint(c.axes, c.width, c.height, inside), 0) << fromDown;
        EXPECT_EQ(AxisAtPoint(c.axes, c.width, c.height, outside), -1) << fromDown;
    }
}

// A part of the chart reports its sector's box to screen readers: every
// pixel of the axis lies in it, and each of its edges is reached by one, so
// the box is the sector's and not, say, the whole client area.
TEST_P(AxisAtPointTest, SectorBoxIsTheBoxOfTheAxissPixels) {
    const HitCase& c = GetParam();
    std::vector<RECT> boxes(c.axes);
    // Starts inside out, left at the width and right at 0, so that the first pixel of an axis sets
    // all four edges.
    std::vector<RECT> reached(c.axes, RECT{c.width, c.height, 0, 0});
    WEDGE wedge{};
    for (WORD i = 0; i < c.axes; ++i) {
        // The reading is 0.5, yet the box is held against pixels up to the outline: the sector
        // counts as a whole, not just its coloured part.
        NextWedge(i, c.axes, 0.5, c.width, c.height, &wedge);
        SectorBox(&wedge, c.axes, c.width, c.height, &boxes[i]);
    }
    for (INT y = 0; y < c.height; ++y) {
        for (INT x = 0; x < c.width; ++x) {
            const SHORT axis = AxisAtPoint(c.axes, c.width, c.height, POINT{x, y});
            if (axis < 0) {
                continue;
            }
            const RECT& box = boxes[static_cast<std::size_t>(axis)];
            ASSERT_TRUE(x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                << "pixel " << x << "," << y << " of axis " << axis << " outside its box";
            RECT& seen = reached[static_cast<std::size_t>(axis)];
            // The right and bottom edges are exclusive, hence the + 1: a single pixel at x = 10
            // gives 10 to 11.
            seen = RECT{std::min(seen.left, x), std::min(seen.top, y),
                        std::max<INT>(seen.right, static_cast<INT>(x + 1)),
                        std::max<INT>(seen.bottom, static_cast<INT>(y + 1))};
        }
    }
    // Within a pixel or two, and a hundredth of the side where the outline
    // runs nearly along the edge.
    const INT slackX = 2 + c.width / 100;
    const INT slackY = 2 + c.height / 100;
    for (WORD i = 0; i < c.axes; ++i) {
        // The pixel loop has shown that no pixel lies outside its box, so these differences are
        // not negative and need only an upper limit. On 600 x 300 that is 8 across and 5 down.
        EXPECT_LE(reached[i].left - boxes[i].left, slackX) << "axis " << i;
        EXPECT_LE(reached[i].top - boxes[i].top, slackY) << "axis " << i;
        EXPECT_LE(boxes[i].right - reached[i].right, slackX) << "axis " << i;
        EXPECT_LE(boxes[i].bottom - reached[i].bottom, slackY) << "axis " << i;
    }
}

std::vector<double> byFormula(int n, int W, int H) {
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) {
        angles.push_back(formulaFromDown(i, n, W, H));
    }
    return angles;
}

std::vector<double> onTheClock(const std::vector<std::pair<int, int>>& positions) {
    std::vector<double> angles;
    for (auto [hours, minutes] : positions) {
        angles.push_back(clockFromDown(hours, minutes));
    }
    return angles;
}

// The square areas use given angles and not the formula, so the formula is not the only witness.
// The others stretch the ellipse both ways.
INSTANTIATE_TEST_SUITE_P(
    Areas, AxisAtPointTest,
    ::testing::Values(
        HitCase{"SixOnSquare", 6, 400, 400, {341.6, 67.9, 140.6, 191.3, 236.1, 282.6}},
        HitCase{"FiveOnSquare", 5, 400, 400,
                onTheClock({{6, 37}, {3, 10}, {12, 35}, {10, 43}, {8, 54}})},
        HitCase{"SixOnWide", 6, 600, 300, byFormula(6, 600, 300)},
        HitCase{"EightOnWide", 8, 640, 200, byFormula(8, 640, 200)},
        HitCase{"FiveOnTall", 5, 240, 480, byFormula(5, 240, 480)}),
    RowName());

// A single axis starts and ends on the same ray. Taken as the space between two boundaries it
// would be empty, so it needs the answer 0 in any direction.
TEST(AxisAtPoint, OneAxisHoldsTheWholeOutline) {
    for (double fromDown = 0.0; fromDown < 360.0; fromDown += 45.0) {
        EXPECT_EQ(AxisAtPoint(1, 100, 80, pixelTowards(fromDown, 0.5, 100, 80)), 0) << fromDown;
    }
}

TEST(SectorBox, OneAxisIsTheWholeClientArea) {
    WEDGE wedge{};
    RECT box{};
    NextWedge(0, 1, 1.0, 100, 80, &wedge);
    SectorBox(&wedge, 1, 100, 80, &box);
    EXPECT_EQ((std::vector<INT>{box.left, box.top, box.right, box.bottom}),
              (std::vector<INT>{0, 0, 100, 80}));
}

// A kept sector box is the one SectorBox gives for what is asked now,
// whatever was asked of the same axis before; each row changes one thing
// the box follows from.
struct KeptBoxCall {
    POINT start;
    POINT end;
    WORD axes;
    INT width;
    INT height;
};

// The first call fills what is kept for the axis, the second is the one under test.
struct KeptBoxRow {
    const char* name;
    KeptBoxCall before;
    KeptBoxCall now;
};

class KeptSectorBoxTest : public testing::TestWithParam<KeptBoxRow> {
protected:
    // The kept form is asked for the same axis 1 each time, so both calls of a row meet the same
    // kept box. Only the two points are set in the WEDGE; the rest stays zero.
    static RECT boxOf(const KeptBoxCall& call, bool kept) {
        WEDGE wedge{};
        wedge.ptStart = call.start;
        wedge.ptEnd = call.end;
        RECT box{};
        if (kept) {
            KeptSectorBox(1, &wedge, call.axes, call.width, call.height, &box);
        } else {
            SectorBox(&wedge, call.axes, call.width, call.height, &box);
        }
        return box;
    }
    static std::vector<INT> sidesOf(const RECT& box) {
        return {box.left, box.top, box.right, box.bottom};
    }
};

TEST_P(KeptSectorBoxTest, IsTheBoxOfWhatIsAskedNow) {
    const KeptBoxRow& row = GetParam();
    const auto before = sidesOf(boxOf(row.before, true));
    EXPECT_EQ(before, sidesOf(boxOf(row.before, false)));
    const auto now = sidesOf(boxOf(row.now, true));
    EXPECT_EQ(now, sidesOf(boxOf(row.now, false)));
    // A row whose change left the box the same would pass even with a stale box, so all rows but
    // the first must show a difference. The name is a plain char pointer, and the string_view
    // makes this a comparison of text.
    if (std::string_view(row.name) != "Unchanged") {
        EXPECT_NE(now, before) << "the row changes nothing the box shows";
    }
}

// A sector from straight down to the right edge's middle, of a 100 x 80
// client area.
constexpr KeptBoxCall quarter{{50, 160}, {200, 40}, 6, 100, 80};

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptSectorBoxTest,
    testing::Values(KeptBoxRow{"Unchanged", quarter, quarter},
                    KeptBoxRow{"Wider", quarter, {{50, 160}, {200, 40}, 6, 160, 80}},
                    KeptBoxRow{"Taller", quarter, {{50, 160}, {200, 40}, 6, 100, 160}},
                    KeptBoxRow{"OneAxis", quarter, {{50, 160}, {200, 40}, 1, 100, 80}},
                    KeptBoxRow{"StartMovedAcross", quarter, {{-100, 160}, {200, 40}, 6, 100, 80}},
                    KeptBoxRow{"StartMovedDown", quarter, {{50, 40}, {200, 40}, 6, 100, 80}},
                    KeptBoxRow{"EndMovedAcross", quarter, {{50, 160}, {-100, 40}, 6, 100, 80}},
                    KeptBoxRow{"EndMovedUp", quarter, {{50, 160}, {200, -100}, 6, 100, 80}}),
    RowName());

// The point (50, 50) is the middle of its area, so only the missing axes can make the answer -1.
// An area of no size has no inside, not even at its own corner.
TEST(AxisAtPoint, NoAxesOrNoAreaIsNoAxis) {
    EXPECT_EQ(AxisAtPoint(0, 100, 100, POINT{50, 50}), -1);
    EXPECT_EQ(AxisAtPoint(6, 0, 0, POINT{0, 0}), -1);
}

} // namespace
