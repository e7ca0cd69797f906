// The wedge geometry and the choice of brush, without drawing.
#include "chart.h"
#include "geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct BrushCase {
    std::string name;
    AxisValue value;
    HBRUSH* expected;

    friend void PrintTo(const BrushCase& c, std::ostream* out) { *out << c.name; }
};

class WedgeBrushTest : public ::testing::TestWithParam<BrushCase> {
protected:
    void SetUp() override {
        // Three distinct handles stand for the status brushes.
        redBrush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1001});
        yellowBrush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1002});
        greenBrush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1003});
    }
    void TearDown() override { redBrush = yellowBrush = greenBrush = nullptr; }
};

TEST_P(WedgeBrushTest, ChoosesByStrictThresholds) {
    EXPECT_EQ(WedgeBrush(GetParam().value), *GetParam().expected);
}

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
    [](const ::testing::TestParamInfo<BrushCase>& info) { return info.param.name; });

struct BoxCase {
    std::string name;
    AxisValue value;
    INT width, height;
    RECT expected;

    friend void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }
};

class WedgeBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(WedgeBoxTest, IsCentredAndScaledByTheValue) {
    const BoxCase& c = GetParam();
    RECT rc;
    WedgeBox(c.value, c.width, c.height, &rc);
    EXPECT_EQ(rc.left, c.expected.left);
    EXPECT_EQ(rc.top, c.expected.top);
    EXPECT_EQ(rc.right, c.expected.right);
    EXPECT_EQ(rc.bottom, c.expected.bottom);
}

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
    [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST(GeometryValue, HoldsTheValueWithinZeroAndTwo) {
    EXPECT_EQ(GeometryValue(0.3), 0.3);
    EXPECT_EQ(GeometryValue(1.9), 1.9);
    EXPECT_EQ(GeometryValue(2.5), GEOMETRY_MAX_VALUE);
    EXPECT_EQ(GeometryValue(-1.0), 0.0);
    EXPECT_EQ(GeometryValue(nan), 0.0);
}

TEST(AxisWedge, FirstBoundaryIsStraightDownFromTheCorner) {
    WEDGE w;
    AxisWedge(0, 6, 1.0, 32, 32, &w);
    EXPECT_EQ(w.ptStart.x, 0);
    EXPECT_EQ(w.ptStart.y, 64);
}

// With the eleven-decimal turn, a sixth of it is a little more than 60
// degrees, so 64 cos(a) is just below 32 and truncates to 31 (the exact
// turn would give 32).
TEST(AxisWedge, PointsUseTheElevenDecimalTurnAndTruncate) {
    WEDGE w;
    AxisWedge(0, 6, 0.5, 32, 32, &w);
    EXPECT_EQ(w.ptEnd.x, 55); // 64 sin(a) = 55.43
    EXPECT_EQ(w.ptEnd.y, 31);
    EXPECT_EQ(w.rcBox.left, 8);
    EXPECT_EQ(w.rcBox.right, 24);
}

TEST(AxisWedge, PointsDependOnlyOnTheBoundaryNotTheValue) {
    WEDGE small, large;
    AxisWedge(2, 5, 0.1, 40, 30, &small);
    AxisWedge(2, 5, 1.8, 40, 30, &large);
    EXPECT_EQ(small.ptStart.x, large.ptStart.x);
    EXPECT_EQ(small.ptStart.y, large.ptStart.y);
    EXPECT_EQ(small.ptEnd.x, large.ptEnd.x);
    EXPECT_EQ(small.ptEnd.y, large.ptEnd.y);
}

TEST(AxisWedge, BoundaryPointsBeyondTheRangeStopAtItsEnd) {
    WEDGE w;
    AxisWedge(1, 6, 1.0, 30000, 30000, &w); // 60000 sin and cos of the boundaries
    EXPECT_EQ(w.ptStart.x, 32767);
    EXPECT_EQ(w.ptStart.y, 29999); // 60000 cos(60.0000...1 degrees)
    EXPECT_EQ(w.ptEnd.x, 32767);
    EXPECT_EQ(w.ptEnd.y, -30000);
}

struct SizeCase {
    std::string name;
    WORD axes;
    INT width, height;

    friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }
};

class WedgeTilingTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WedgeTilingTest, EachWedgeStartsWhereThePreviousEnded) {
    const SizeCase& c = GetParam();
    for (WORD i = 0; i < c.axes; ++i) {
        WEDGE current, next;
        AxisWedge(i, c.axes, 1.0, c.width, c.height, &current);
        AxisWedge(static_cast<WORD>((i + 1) % c.axes), c.axes, 1.0, c.width, c.height, &next);
        EXPECT_EQ(current.ptEnd.x, next.ptStart.x) << "axis " << i;
        EXPECT_EQ(current.ptEnd.y, next.ptStart.y) << "axis " << i;
    }
}

TEST_P(WedgeTilingTest, BoundariesGoOnceRoundCounterClockwise) {
    const SizeCase& c = GetParam();
    const double cx = c.width / 2.0;
    const double cy = c.height / 2.0;
    double total = 0;
    for (WORD i = 0; i < c.axes; ++i) {
        WEDGE w;
        AxisWedge(i, c.axes, 1.0, c.width, c.height, &w);
        // Screen angles, counter-clockwise (y grows downward).
        const double from = std::atan2(cy - w.ptStart.y, w.ptStart.x - cx);
        const double to = std::atan2(cy - w.ptEnd.y, w.ptEnd.x - cx);
        const double sweep = std::remainder(to - from, 2 * std::numbers::pi);
        EXPECT_GT(sweep, 0.0) << "axis " << i;
        total += sweep;
    }
    EXPECT_NEAR(total, 2 * std::numbers::pi, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WedgeTilingTest,
    ::testing::Values(SizeCase{"SixOn32", 6, 32, 32}, SizeCase{"FiveOn32", 5, 32, 32},
                      SizeCase{"SixOn400", 6, 400, 400}, SizeCase{"FiveWide", 5, 400, 200},
                      SizeCase{"SixTall", 6, 150, 300}, SizeCase{"AllDrives", 29, 400, 400},
                      SizeCase{"OddSize", 7, 33, 31}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// The screen angle of boundary i, counter-clockwise from straight down, in
// degrees, from the centre (W / 2, H / 2) to its point.
double boundaryFromDown(WORD i, WORD n, INT W, INT H) {
    WEDGE w;
    AxisWedge(i, n, 1.0, W, H, &w);
    const double angle = std::atan2(w.ptStart.x - W / 2.0, w.ptStart.y - H / 2.0);
    return std::fmod(angle * 180.0 / std::numbers::pi + 360.0, 360.0);
}

TEST(Boundaries, SixAxesOnASquareLieWhereTheChartHasThem) {
    const double expected[] = {341.6, 67.9, 140.6, 191.3, 236.1, 282.6};
    for (WORD i = 0; i < 6; ++i) {
        EXPECT_NEAR(boundaryFromDown(i, 6, 400, 400), expected[i], 0.1) << "boundary " << i;
    }
}

// A clock position (hours and minutes of the hour hand) as degrees
// counter-clockwise from straight down.
double clockFromDown(int hours, int minutes) {
    const double clockwiseFromTwelve = (hours % 12 + minutes / 60.0) * 30.0;
    return std::fmod(180.0 - clockwiseFromTwelve + 360.0, 360.0);
}

TEST(Boundaries, SixAxesOnASquareOnTheClock) {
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

} // namespace
