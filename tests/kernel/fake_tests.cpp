// The scripted readings themselves: what tests of the program rely on.
#include "fake_readings.h"
#include "test_rows.h"

#include <gtest/gtest.h>

namespace {

using pelmar::fake::FakeReadings;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Each test installs its own fake, and teardown clears the active readings, so fields changed in
// one test don't carry over into the next.
class FakeTest : public testing::Test {
protected:
    void TearDown() override { pelmar::installReadings(nullptr); }
};

TEST_F(FakeTest, InstallReplacesTheActiveReadingsWithAFreshFake) {
    FakeReadings& first = pelmar::fake::install();
    // Values that differ from the defaults checked below, so a reused fake would show 99 tasks or
    // a clock of 5.
    first.tasks = 99;
    first.clockMilliseconds = 5;
    FakeReadings& second = pelmar::fake::install();
    EXPECT_EQ(&pelmar::readings(), &second);
    EXPECT_EQ(second.tasks, 20u);
    EXPECT_EQ(second.clockMilliseconds, 1'000'000u);
}

struct AdvanceRow {
    const char* name;
    std::uint64_t target;
    std::uint64_t expected;
};

class AdvanceClockTest : public FakeTest, public testing::WithParamInterface<AdvanceRow> {};

TEST_P(AdvanceClockTest, MovesForwardOnly) {
    FakeReadings& fake = pelmar::fake::install();
    fake.clockMilliseconds = 5000;
    // Success is expected for the row behind the clock too: with the clock at 5000, a target of
    // 4000 counts as reached and the clock stays at 5000.
    EXPECT_TRUE(fake.skipIdleTimeTo(GetParam().target)) << "the loop need not sleep";
    EXPECT_EQ(fake.monotonicMilliseconds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Clock, AdvanceClockTest,
                         testing::Values(AdvanceRow{"Forward", 6000, 6000},
                                         AdvanceRow{"SameMoment", 5000, 5000},
                                         AdvanceRow{"Backward", 4000, 5000}),
                         RowName());

TEST_F(FakeTest, ProbeTimePassesWhenTheFileIsClosed) {
    FakeReadings& fake = pelmar::fake::install();
    fake.clockMilliseconds = 1000;
    fake.probeMilliseconds = 300;
    // The probe's duration is charged once, on close: the clock still reads 1000 after the write
    // and 1000 + 300 = 1300 after the close.
    const int fd = fake.createFile("pelmar.tmp");
    fake.writeFile(fd, std::span<const char>("abc", 3));
    EXPECT_EQ(fake.clockMilliseconds, 1000u);
    EXPECT_EQ(fake.closeFile(fd), 0);
    EXPECT_EQ(fake.clockMilliseconds, 1300u);
}

TEST_F(FakeTest, UnknownDescriptorIsRefusedWithoutMovingTheClock) {
    FakeReadings& fake = pelmar::fake::install();
    fake.probeMilliseconds = 300;
    const auto before = fake.clockMilliseconds;
    EXPECT_EQ(fake.writeFile(42, std::span<const char>("abc", 3)), -1);
    EXPECT_EQ(fake.closeFile(42), -1);
    EXPECT_EQ(fake.clockMilliseconds, before);
    EXPECT_EQ(fake.openFiles, 0);
}

TEST_F(FakeTest, EveryDriveAskedIsRecordedKnownOrNot) {
    FakeReadings& fake = pelmar::fake::install();
    // One sector per cluster, 10 free clusters, 512 bytes per sector, 20 clusters in all: 5120 of
    // 10240 bytes are free.
    fake.drives[3] = {1, 10, 512, 20};
    EXPECT_EQ(fake.driveDirectories().size(), 24u) << "C: to Z:";
    const auto space = fake.diskSpace(pelmar::fake::driveDirectoryOf(3));
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->totalBytes, 20u * 512);
    EXPECT_EQ(space->availableBytes, 10u * 512);
    EXPECT_FALSE(fake.diskSpace(pelmar::fake::driveDirectoryOf(5)).has_value());
    EXPECT_FALSE(fake.diskSpace("/elsewhere").has_value());
    // Drive 5 has no record and still appears here. A path that belongs to no drive letter is
    // noted only among the directories.
    EXPECT_EQ(fake.queriedDrives, (std::vector<unsigned>{3, 5}));
    EXPECT_EQ(fake.queriedDirectories.back(), "/elsewhere");
}

} // namespace
