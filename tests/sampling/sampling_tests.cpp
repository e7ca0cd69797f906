// SampleAxis on scripted readings: each axis's reading against its reference.
#include "fake_readings.h"
#include "sampling.h"
#include "settings.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using pelmar::fake::FakeReadings;

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// SampleAxis takes its references from the global Settings, the start of the interval from
// lastArmTick and the readings from the installed fake. SetUp sets them before each test, and a
// test then changes just what it is about.
class SamplingTest : public testing::Test {
protected:
    void SetUp() override {
        fake = &pelmar::fake::install();
        // With a reference of 1 MiB, a count in MiB is its own expected value: 2u << 20 over
        // 1048576 is 2.0.
        Settings.maxMemBytes = 1048576;
        Settings.largestBlockBytes = 1048576;
        Settings.sampleRate = 1000;
        // Five fixed axes and one drive.
        Settings.axisCount = 6;
        Settings.maxTasks = 50;
        // Read after the fake is installed, so the tick comes from the scripted clock and no time
        // has passed until a test moves it.
        lastArmTick = GetTickCount();
    }
    void TearDown() override { pelmar::installReadings(nullptr); }

    FakeReadings* fake = nullptr;
};

// --- Axis 0: free memory --------------------------------------------------

struct FreeMemoryRow {
    const char* name;
    std::vector<std::uint64_t> readings; // unbanked first, then the total
    // Zero is allowed and must not be divided by: the expected value is then 1.0, with or without
    // free memory.
    DWORD maxMemBytes;
    double expected;
};

class FreeMemoryTest : public SamplingTest, public testing::WithParamInterface<FreeMemoryRow> {};

// Two equal counts are taken once and two different ones are added: 2 MiB twice gives 2.0, while 1
// MiB and 3 MiB give 4.0. The sum stops at 32 bits: 0xF0000000 and 0x20000000 would make
// 0x110000000, so 0xFFFFFFFF is used, just under 4096 times the reference.
TEST_P(FreeMemoryTest, IsFreeMemoryOverTheReference) {
    fake->memoryReadings = GetParam().readings;
    Settings.maxMemBytes = GetParam().maxMemBytes;
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_FREE_MEMORY), GetParam().expected);
    // A reading is taken off the list when it is used, so a leftover means that one count was
    // never asked for.
    EXPECT_TRUE(fake->memoryReadings.empty()) << "both counts are read";
}

INSTANTIATE_TEST_SUITE_P(
    Axis0, FreeMemoryTest,
    testing::Values(FreeMemoryRow{"SameCountIsNotDoubled", {2u << 20, 2u << 20}, 1u << 20, 2.0},
                    FreeMemoryRow{"HalfTheReference", {512u << 10, 512u << 10}, 1u << 20, 0.5},
                    FreeMemoryRow{
                        "NotLimitedAboveTheReference", {64u << 20, 64u << 20}, 1u << 20, 64.0},
                    FreeMemoryRow{"NoFreeMemory", {0, 0}, 1u << 20, 0.0},
                    FreeMemoryRow{"DifferentCountsAreAdded", {1u << 20, 3u << 20}, 1u << 20, 4.0},
                    FreeMemoryRow{"SumStopsAtTheLargestCount",
                                  {0xF0000000ull, 0x20000000ull},
                                  1u << 20,
                                  0xFFFFFFFF / 1048576.0},
                    FreeMemoryRow{"ZeroReferenceIsMet", {2u << 20, 2u << 20}, 0, 1.0},
                    FreeMemoryRow{"ZeroReferenceIsMetByNothing", {0, 0}, 0, 1.0}),
    RowName());

// --- Axis 1: largest free block -------------------------------------------

struct LargestBlockRow {
    const char* name;
    // The row with 0xFFFFFFFF guards the conversion: taken as a signed 32-bit number it would be
    // -1 and give a value below zero.
    std::uint64_t block;
    DWORD reference;
    double expected;
};

class LargestBlockTest : public SamplingTest,
                         public testing::WithParamInterface<LargestBlockRow> {};

TEST_P(LargestBlockTest, IsTheBlockOverTheReferenceAtMostOne) {
    fake->largestBlock = GetParam().block;
    Settings.largestBlockBytes = GetParam().reference;
    EXPECT_EQ(SampleAxis(AXIS_LARGEST_BLOCK), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Axis1, LargestBlockTest,
    testing::Values(LargestBlockRow{"AboveIsExactlyOne", 2u << 20, 1u << 20, 1.0},
                    LargestBlockRow{"JustAboveIsExactlyOne", (1u << 20) + 1, 1u << 20, 1.0},
                    LargestBlockRow{"EqualIsOneByDivision", 1u << 20, 1u << 20, 1.0},
                    LargestBlockRow{"Half", 512u << 10, 1u << 20, 0.5},
                    LargestBlockRow{"NoBlock", 0, 1u << 20, 0.0},
                    LargestBlockRow{"LargestCountIsNotNegative", 0xFFFFFFFFull, 1u << 20, 1.0},
                    LargestBlockRow{"ZeroReferenceIsMet", 4096, 0, 1.0},
                    LargestBlockRow{"ZeroReferenceIsMetByNothing", 0, 0, 1.0}),
    RowName());

// --- Axis 2: timer punctuality --------------------------------------------

struct TimerRow {
    const char* name;
    // Unsigned 16 bits. An interval of 40000 read as signed would be -25536 and turn the value
    // negative; the row expects 40000 / 20000 = 2.0.
    WORD sampleRate;
    DWORD elapsed;
    // Not capped at 1: a timer that comes after 800 of 1000 ms gives 1.25. No time passed gives
    // 1.0 in place of a division by zero.
    double expected;
};

class TimerTest : public SamplingTest, public testing::WithParamInterface<TimerRow> {};

TEST_P(TimerTest, IsTheIntervalOverTheTimeThatPassed) {
    Settings.sampleRate = GetParam().sampleRate;
    // Just the clock moves. lastArmTick keeps the tick from SetUp, so the difference is the row's
    // elapsed time.
    fake->clockMilliseconds += GetParam().elapsed;
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_TIMER), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Axis2, TimerTest,
    testing::Values(TimerRow{"OnTime", 1000, 1000, 1.0},
                    TimerRow{"TwiceTheInterval", 1000, 2000, 0.5},
                    TimerRow{"Early", 1000, 800, 1.25}, TimerRow{"NoTimePassed", 1000, 0, 1.0},
                    TimerRow{"IntervalAbove32767IsUnsigned", 40000, 20000, 2.0},
                    TimerRow{"LargestInterval", 65535, 65535, 1.0}),
    RowName());

TEST_F(SamplingTest, TimerDifferenceWrapsPastTheLargestTickCount) {
    // Armed 200 ms before the count wraps, sampled 800 ms after it.
    fake->clockMilliseconds = 0xFFFFFFFFull - 199;
    // Armed again, because the tick from SetUp belongs to the clock before it was moved.
    lastArmTick = GetTickCount();
    // The scripted clock goes past 32 bits while the tick count is cut to them, so the tick here
    // is 800. The unsigned difference 800 - (2^32 - 200) wraps to 1000, which is the interval.
    fake->clockMilliseconds = 0x100000000ull + 800;
    // Makes sure that the wrap really happened; otherwise the test could pass without covering it.
    ASSERT_LT(GetTickCount(), lastArmTick);
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_TIMER), 1.0);
}

// --- Axis 3: disk probe ---------------------------------------------------

struct ProbeRow {
    const char* name;
    std::uint64_t milliseconds;
    double expected;
};

class ProbeTest : public SamplingTest, public testing::WithParamInterface<ProbeRow> {};

// The value is 1 / (1 + n), with n the whole steps of 300 ms in the probe's time. So 299 ms has n
// = 0 and gives 1.0, 300 ms gives 1/2 and 600 ms gives 1/3.
TEST_P(ProbeTest, FallsInSteps) {
    fake->probeMilliseconds = GetParam().milliseconds;
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_DISK_PROBE), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Axis3, ProbeTest,
                         testing::Values(ProbeRow{"Instant", 0, 1.0},
                                         ProbeRow{"JustUnderOneStep", 299, 1.0},
                                         ProbeRow{"OneStep", 300, 0.5},
                                         ProbeRow{"JustUnderTwoSteps", 599, 0.5},
                                         ProbeRow{"TwoSteps", 600, 1.0 / 3.0}),
                         RowName());

TEST_F(SamplingTest, ProbeWritesClosesAndDeletesItsFile) {
    SampleAxis(AXIS_DISK_PROBE);
    EXPECT_EQ(fake->createdFiles, std::vector<std::string>{"pelmar.tmp"});
    EXPECT_EQ(fake->bytesWritten, 34u);
    // Back at zero, so the file that was created has also been closed.
    EXPECT_EQ(fake->openFiles, 0);
    EXPECT_EQ(fake->deletedFiles, std::vector<std::string>{"pelmar.tmp"});
    EXPECT_TRUE(fake->existingFiles.empty());
}

TEST_F(SamplingTest, ProbeThatCannotCreateItsFileIsFastAndDeletesNothing) {
    fake->failFileCreation = true;
    // With the file created, 900 ms would be three steps and give 0.25. The 1.0 below shows that
    // the failed creation decides and not the time.
    fake->probeMilliseconds = 900;
    EXPECT_EQ(SampleAxis(AXIS_DISK_PROBE), 1.0);
    EXPECT_EQ(fake->bytesWritten, 0u);
    // A file of that name which the probe did not create is not its own to delete.
    EXPECT_TRUE(fake->deletedFiles.empty());
}

// --- Axis 4: task headroom ------------------------------------------------

struct TaskRow {
    const char* name;
    WORD maxTasks;
    unsigned tasks;
    double expected;
};

class TaskHeadroomTest : public SamplingTest, public testing::WithParamInterface<TaskRow> {};

// The divisor is a fixed 100 and not the limit: 10 tasks of 50 give (50 - 10) / 100 = 0.4, not
// 0.8. The difference has to be signed, as 60 tasks of 50 give -0.1, and nothing holds it at zero.
TEST_P(TaskHeadroomTest, IsTheDifferenceOverOneHundred) {
    Settings.maxTasks = GetParam().maxTasks;
    fake->tasks = GetParam().tasks;
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_TASKS), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Axis4, TaskHeadroomTest,
                         testing::Values(TaskRow{"TenOfFifty", 50, 10, 0.4},
                                         TaskRow{"FortyFiveOfFifty", 50, 45, 0.05},
                                         TaskRow{"AtTheLimit", 50, 50, 0.0},
                                         TaskRow{"OverTheLimitIsNegative", 50, 60, -0.1},
                                         TaskRow{"FarOverTheLimit", 0, 65535, -655.35},
                                         TaskRow{"LimitAbove32767IsUnsigned", 40000, 0, 400.0}),
                         RowName());

// --- Axes 5 and up: drives ------------------------------------------------

TEST_F(SamplingTest, DriveIsAvailableOverTotalClusters) {
    // Drives are numbered from 1 for A, so 3 is C. The second number is the available clusters and
    // the fourth the total: 1000 / 4000 = 0.25.
    fake->drives[3] = {8, 1000, 512, 4000};
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_FIRST_DRIVE), 0.25);
}

TEST_F(SamplingTest, ClusterSizeDoesNotEnter) {
    // The first and third numbers differ from the test above and the two cluster counts do not, so
    // the value has to stay the same.
    fake->drives[3] = {64, 1000, 4096, 4000};
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_FIRST_DRIVE), 0.25);
}

TEST_F(SamplingTest, DriveThatCannotBeQueriedIsZero) {
    // No drive 3 is scripted, so the query fails. The list checked next shows that the drive was
    // asked for and not passed over.
    EXPECT_EQ(SampleAxis(AXIS_FIRST_DRIVE), 0.0);
    EXPECT_EQ(fake->queriedDrives, std::vector<unsigned>{3});
}

TEST_F(SamplingTest, DriveWithoutClustersIsZero) {
    // The query succeeds but the total is 0, which must not be divided by. The result is 0.0 here,
    // where a zero reference on axes 0 and 1 gives 1.0.
    fake->drives[3] = {1, 0, 512, 0};
    EXPECT_EQ(SampleAxis(AXIS_FIRST_DRIVE), 0.0);
}

TEST_F(SamplingTest, SevenAxesQueryDrivesCAndD) {
    Settings.axisCount = 7;
    fake->drives[3] = {1, 1000, 512, 4000};
    fake->drives[4] = {1, 3000, 512, 4000};
    std::vector<double> values;
    // Walks the fixed axes too, so the check below also shows that axes 0 to 4 query no drive. An
    // axis asks for the drive two below its index: 5 for C (3) and 6 for D (4).
    for (SHORT nAxis = 0; nAxis < (SHORT)Settings.axisCount; nAxis++)
        values.push_back(SampleAxis(nAxis));
    EXPECT_EQ(fake->queriedDrives, (std::vector<unsigned>{3, 4}));
    EXPECT_DOUBLE_EQ(values[5], 0.25);
    EXPECT_DOUBLE_EQ(values[6], 0.75);
}

TEST_F(SamplingTest, LastDriveAxisIsZ) {
    fake->drives[26] = {1, 1, 512, 2};
    // Axis 5 + 23 = 28 stands for drive 26, the last letter.
    EXPECT_DOUBLE_EQ(SampleAxis(AXIS_FIRST_DRIVE + 23), 0.5);
    EXPECT_EQ(fake->queriedDrives, std::vector<unsigned>{26});
}

TEST_F(SamplingTest, IndexBeyondZIsZeroWithoutAQuery) {
    // Drive 28 would wrap to a small number in a byte if it were asked for.
    EXPECT_EQ(SampleAxis(AXIS_FIRST_DRIVE + 24), 0.0);
    // Index 300 would be drive 298, far past the letters and too large for a byte, where it would
    // become 42.
    EXPECT_EQ(SampleAxis(300), 0.0);
    EXPECT_TRUE(fake->queriedDrives.empty());
}

TEST_F(SamplingTest, NegativeIndexIsZeroAndReadsNothing) {
    EXPECT_EQ(SampleAxis(-1), 0.0);
    // The lowest value a SHORT holds, so an index that is negated or shifted before its check
    // would show here.
    EXPECT_EQ(SampleAxis(-32768), 0.0);
    EXPECT_TRUE(fake->queriedDrives.empty());
    EXPECT_TRUE(fake->createdFiles.empty());
}

// --- The inverses: each formula's reading comes back from its value -------

struct ProbeBandRow {
    const char* name;
    DWORD milliseconds;
    DWORD firstMs; // the band the probe's time falls in
    DWORD lastMs;
};

// The tests of the inverses need no fixture: the functions get what they work on as arguments,
// without Settings or the fake.
class ProbeBandTest : public testing::TestWithParam<ProbeBandRow> {};

TEST_P(ProbeBandTest, ValueGivesTheBandOfTheProbesTime) {
    // A step count cannot be negative, so -1.0 would show that nothing was stored.
    double dSteps = -1.0;
    ASSERT_TRUE(ProbeStepsOf(ProbeValue(GetParam().milliseconds), &dSteps));
    // Undoing 1 / (1 + n) in floating point may land just beside the whole number, and the cast
    // cuts off the fraction. Adding a half first gives the nearest count: 599 ms has the value
    // 0.5, that is one step, and 1.5 is cut to 1.
    const DWORD dwSteps = (DWORD)(dSteps + 0.5);
    EXPECT_EQ(ProbeStepMs(dwSteps), GetParam().firstMs);
    // A band ends one millisecond before the next begins: one step covers 300 to 599.
    EXPECT_EQ(ProbeStepMs(dwSteps + 1) - 1, GetParam().lastMs);
}

INSTANTIATE_TEST_SUITE_P(Inverse, ProbeBandTest,
                         testing::Values(ProbeBandRow{"Instant", 0, 0, 299},
                                         ProbeBandRow{"JustUnderOneStep", 299, 0, 299},
                                         ProbeBandRow{"OneStep", 300, 300, 599},
                                         ProbeBandRow{"JustUnderTwoSteps", 599, 300, 599},
                                         ProbeBandRow{"TwoSteps", 600, 600, 899},
                                         ProbeBandRow{"TenThousandSteps", 3000000, 3000000,
                                                      3000299},
                                         ProbeBandRow{"AnHour", 3600000, 3600000, 3600299}),
                         RowName());

struct TaskCountRow {
    const char* name;
    WORD maxTasks;
    UINT tasks;
};

class TaskCountTest : public testing::TestWithParam<TaskCountRow> {};

// Goes from count to headroom and back. With a reference of 200, 201 tasks give -0.01, and 200 + 1
// has to come out again. Hundredths are not exact in binary, so the inverse must round and not
// cut.
TEST_P(TaskCountTest, HeadroomGivesTheRunningCount) {
    // No count is negative, so -1 stands for a result that was not stored.
    LONG lRunning = -1;
    ASSERT_TRUE(TasksRunningOf(TaskHeadroom(GetParam().maxTasks, GetParam().tasks),
                               GetParam().maxTasks, &lRunning));
    EXPECT_EQ(lRunning, (LONG)GetParam().tasks);
}

INSTANTIATE_TEST_SUITE_P(Inverse, TaskCountTest,
                         testing::Values(TaskCountRow{"None", 200, 0},
                                         TaskCountRow{"OneUnderTheReference", 200, 199},
                                         TaskCountRow{"AtTheReference", 200, 200},
                                         TaskCountRow{"OneBeyondTheReference", 200, 201},
                                         TaskCountRow{"TheLargestCount", 200, 65535},
                                         TaskCountRow{"ZeroReference", 0, 0},
                                         TaskCountRow{"ZeroReferenceLargestCount", 0, 65535},
                                         TaskCountRow{"LargestReferenceNone", 65535, 0},
                                         TaskCountRow{"LargestReferenceMet", 65535, 65535}),
                         RowName());

// A value between two counts, as a chart drawn from other values may give,
// reads as the nearest count, up to half a task beyond either end.
struct NearestCountRow {
    const char* name;
    AxisValue value;
    LONG running; // against a reference of 200
};

class NearestCountTest : public testing::TestWithParam<NearestCountRow> {};

// The count is 200 - 100 * value, rounded: 0.494 gives 150.6 and so 151, 0.496 gives 150.4 and so
// 150. At the ends, 2.004 gives -0.4, read as 0, and -653.354 gives 65535.4, read as 65535.
TEST_P(NearestCountTest, HeadroomReadsAsTheNearestCount) {
    LONG lRunning = -1;
    ASSERT_TRUE(TasksRunningOf(GetParam().value, 200, &lRunning));
    EXPECT_EQ(lRunning, GetParam().running);
}

INSTANTIATE_TEST_SUITE_P(Inverse, NearestCountTest,
                         testing::Values(NearestCountRow{"RoundsUp", 0.494, 151},
                                         NearestCountRow{"RoundsDown", 0.496, 150},
                                         NearestCountRow{"UnderHalfATaskBelowNone", 2.004, 0},
                                         NearestCountRow{"UnderHalfATaskAboveTheLargest", -653.354,
                                                         65535}),
                         RowName());

struct TimerTenthsRow {
    const char* name;
    WORD interval;
    DWORD elapsed;
    // The time that passed in tenths of the interval: 1300 ms of 1000 is 13.0. The longest wait,
    // 0xFFFFFFFF ms at an interval of 1, gives 42949672950, which no longer fits 32 bits and is
    // why this is a double.
    double tenths;
};

class TimerTenthsTest : public testing::TestWithParam<TimerTenthsRow> {};

// The inverse sees the value alone, not the interval. No time passed and a timer on time both have
// the value 1.0, so both come back as 10.0.
TEST_P(TimerTenthsTest, ValueGivesTheTimeThatPassed) {
    double dTenths = -1.0;
    ASSERT_TRUE(TimerTenthsOf(TimerValue(GetParam().interval, GetParam().elapsed), &dTenths));
    EXPECT_DOUBLE_EQ(dTenths, GetParam().tenths);
}

INSTANTIATE_TEST_SUITE_P(Inverse, TimerTenthsTest,
                         testing::Values(TimerTenthsRow{"OnTime", 1000, 1000, 10.0},
                                         TimerTenthsRow{"Early", 1000, 800, 8.0},
                                         TimerTenthsRow{"ALittleLate", 1000, 1300, 13.0},
                                         TimerTenthsRow{"NoTimePassedIsOnTime", 1000, 0, 10.0},
                                         TimerTenthsRow{"LargestInterval", 65535, 131070, 20.0},
                                         TimerTenthsRow{"LongestWait", 1, 0xFFFFFFFF,
                                                        42949672950.0}),
                         RowName());

// A value no reading of the axis gives has no reading to come back to.
enum class Inverse { Timer, Probe, Tasks };

struct NoReadingRow {
    const char* name;
    Inverse inverse;
    AxisValue value;
};

class NoReadingTest : public testing::TestWithParam<NoReadingRow> {};

TEST_P(NoReadingTest, ValueOutsideTheFormulaHasNoReading) {
    // Each row hands over one of the two variables. Both are checked at the end, so a refused
    // value must leave the caller's variable as it was.
    double dReading = -1.0;
    LONG lReading = -1;
    switch (GetParam().inverse) {
    case Inverse::Timer:
        EXPECT_FALSE(TimerTenthsOf(GetParam().value, &dReading));
        break;
    case Inverse::Probe:
        EXPECT_FALSE(ProbeStepsOf(GetParam().value, &dReading));
        break;
    case Inverse::Tasks:
        // The reference has to stay 200, as the rows are worked out for it: 2.0051 gives a count
        // of -0.51 and -653.3551 gives 65535.51, each just past the half task that is still
        // rounded.
        EXPECT_FALSE(TasksRunningOf(GetParam().value, 200, &lReading));
        break;
    }
    EXPECT_EQ(dReading, -1.0) << "nothing is written";
    EXPECT_EQ(lReading, -1) << "nothing is written";
}

// Comparisons with it by less, greater or equal are false, so a range check that merely looks for
// values outside the limits would let it through.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Inverse, NoReadingTest,
    testing::Values(NoReadingRow{"TimerZero", Inverse::Timer, 0.0},
                    NoReadingRow{"TimerNegative", Inverse::Timer, -1.0},
                    NoReadingRow{"TimerNotANumber", Inverse::Timer, notANumber},
                    NoReadingRow{"ProbeZero", Inverse::Probe, 0.0},
                    NoReadingRow{"ProbeAboveOne", Inverse::Probe, 1.0 + 1e-12},
                    NoReadingRow{"ProbeNotANumber", Inverse::Probe, notANumber},
                    // With a reference of 200: more than half a task below no
                    // task, or above the largest count.
                    NoReadingRow{"TasksBelowNone", Inverse::Tasks, 2.0051},
                    NoReadingRow{"TasksAboveTheLargestCount", Inverse::Tasks, -653.3551},
                    NoReadingRow{"TasksNotANumber", Inverse::Tasks, notANumber}),
    RowName());

// --- Every value the chart can be given is a number -----------------------

TEST_F(SamplingTest, ZeroReferencesAndZeroReadingsGiveFiniteValues) {
    // Replaces the whole struct and not single fields, so nothing from SetUp remains to hide a
    // division by a zero reference.
    Settings = SETTINGS{0, 0, 0, 6, 0, 1, FALSE};
    fake->availableMemory = 0;
    fake->largestBlock = 0;
    fake->tasks = 0;
    // Scripted with zeros and not left out, so that the query succeeds and the division by zero
    // clusters is what gets tested.
    fake->drives[3] = {0, 0, 0, 0};
    // No time has passed at the sample, so the timer axis meets a zero interval over a zero
    // difference.
    lastArmTick = GetTickCount();
    // isfinite rejects both infinity and not-a-number, the two results a floating-point division
    // by zero can give.
    for (SHORT nAxis = 0; nAxis < (SHORT)Settings.axisCount; nAxis++)
        EXPECT_TRUE(std::isfinite(SampleAxis(nAxis))) << "axis " << nAxis;
}

} // namespace
