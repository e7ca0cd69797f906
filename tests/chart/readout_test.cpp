// The chart in words: the line each axis gets for a value, the whole text,
// the text DrawChart leaves, and cutting a text to a tip's size.
#include "chart_fixture.h"
#include "readout.h"
#include "test_rows.h"

#include <limits>
#include <string>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Checks the wording of the chart's readings and how texts are cut to a buffer. AxisReading turns
// an axis and its value into a line, ChartReadout joins a title and such lines, and ReadoutLine,
// ReadoutLines and LineBand read the result back. The wording follows the global Settings, so each
// fixture sets them before a line is made. The first tables pass values by hand; the later ones
// set the fake system, let SampleAxis measure it and expect the original figures back in words.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The settings every row is read against.
void useReferenceSettings() {
    // Settings is shared by the whole program, so it is reset as a whole before the fields the
    // lines depend on are filled in.
    Settings = SETTINGS{};
    // Bytes here, kB in the lines: 1024 << 10 is 1048576 bytes and reads as 1024 kB. The largest
    // block gets a different level so that a line using the wrong one shows.
    Settings.maxMemBytes = 1024u << 10;
    Settings.largestBlockBytes = 2048u << 10;
    Settings.sampleRate = 1000;
    Settings.maxTasks = 200;
    Settings.axisCount = 6;
}

std::string lineOf(SHORT axis, AxisValue v) {
    // The buffer starts unset, and the return statement reads it up to its null, so AxisReading
    // has to terminate the text for any value.
    char szLine[READOUT_LINE_SIZE];
    AxisReading(axis, v, szLine, sizeof(szLine));
    return szLine;
}

// Also used for the named drives further down. The value is what the sampler would deliver, not
// the figure that appears in the line.
struct LineRow {
    std::string name;
    SHORT axis;
    AxisValue value;
    std::string expected;
};

class AxisReadingTest : public ::testing::TestWithParam<LineRow> {
protected:
    void SetUp() override { useReferenceSettings(); }
};

TEST_P(AxisReadingTest, SaysTheReadingAndItsBand) {
    EXPECT_EQ(lineOf(GetParam().axis, GetParam().value), GetParam().expected);
}

// The band screen readers are told of is the one the line says.
TEST_P(AxisReadingTest, BandIsTheOneTheLineNames) {
    const std::string& line = GetParam().expected;
    // The length is checked first: for a line shorter than the ending, the subtraction would wrap
    // round to a huge position.
    const auto endsWith = [&line](const std::string& end) {
        return line.size() >= end.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    // The order matters, as a line ending in "getting low" also ends in "low". The longer ending
    // is tried first and plain low is what remains.
    const WORD named = endsWith(", plenty")       ? BAND_PLENTY
                       : endsWith(" getting low") ? BAND_GETTING_LOW
                                                  : BAND_LOW;
    // Without this a line ending in neither word would fall through to BAND_LOW and could pass.
    ASSERT_TRUE(endsWith("plenty") || endsWith("low")) << line;
    // The band is reached by two ways, from the value and from the finished text, and both must
    // agree with the wording.
    EXPECT_EQ(AxisBand(GetParam().axis, GetParam().value), named) << line;
    EXPECT_EQ(LineBand(line.c_str()), named) << line;
}

// A share of 0.29 times 100 is 28.999... in binary, so cutting it off would print 28. From 2.0 on,
// where the wedge stops growing, the line says "or more". Zero is a reading of 0%, while a
// negative value or NaN is none; a missing reading counts as low.
INSTANTIATE_TEST_SUITE_P(
    FreeMemory, AxisReadingTest,
    ::testing::Values(
        LineRow{"AtTheReference", 0, 1.0, "Free memory: 100% of 1024 kB, plenty"},
        LineRow{"JustAboveGreen", 0, 0.76, "Free memory: 76% of 1024 kB, plenty"},
        LineRow{"GreenThresholdIsYellow", 0, 0.75, "Free memory: 75% of 1024 kB, getting low"},
        LineRow{"JustAboveYellow", 0, 0.41, "Free memory: 41% of 1024 kB, getting low"},
        LineRow{"YellowThresholdIsRed", 0, 0.4, "Free memory: 40% of 1024 kB, low"},
        LineRow{"ShareShortInBinary", 0, 0.29, "Free memory: 29% of 1024 kB, low"},
        LineRow{"AboveTheReference", 0, 1.5, "Free memory: 150% of 1024 kB, plenty"},
        LineRow{"WhereTheChartStops", 0, 2.0, "Free memory: 200% or more of 1024 kB, plenty"},
        LineRow{"Huge", 0, 1e300, "Free memory: 200% or more of 1024 kB, plenty"},
        LineRow{"Infinite", 0, infinity, "Free memory: 200% or more of 1024 kB, plenty"},
        LineRow{"None", 0, 0.0, "Free memory: 0% of 1024 kB, low"},
        LineRow{"Negative", 0, -0.5, "Free memory: no reading, low"},
        LineRow{"NotANumber", 0, nan, "Free memory: no reading, low"}),
    RowName{});

// Here 1.0 reads "100% or more", unlike free memory, where the same value is exactly 100%. The
// percentage refers to the level of the largest block, 2048 kB.
INSTANTIATE_TEST_SUITE_P(
    LargestBlock, AxisReadingTest,
    ::testing::Values(LineRow{"HeldAtTheReference", 1, 1.0,
                              "Largest block: 100% or more of 2048 kB, plenty"},
                      LineRow{"Half", 1, 0.5, "Largest block: 50% of 2048 kB, getting low"},
                      LineRow{"NotANumber", 1, nan, "Largest block: no reading, low"}),
    RowName{});

// The value is the interval divided by the time that really passed, so the line shows its
// reciprocal: 1 / 0.76 = 1.3 and 1 / 0.4 = 2.5. A reciprocal that rounds to 1.0 counts as on time,
// as 1040 / 1000 does. Zero has no reciprocal and is no reading. The band still follows the value,
// so a timer can be late and plenty at once.
INSTANTIATE_TEST_SUITE_P(
    Timer, AxisReadingTest,
    ::testing::Values(
        LineRow{"OnTime", 2, 1.0, "Timer: on time, plenty"},
        LineRow{"Early", 2, 1.25, "Timer: on time, plenty"},
        LineRow{"JustLate", 2, 1000.0 / 1040.0, "Timer: on time, plenty"},
        LineRow{"JustAboveGreen", 2, 0.76, "Timer: late, 1.3 times the interval, plenty"},
        LineRow{"GreenThresholdIsYellow", 2, 0.75,
                "Timer: late, 1.3 times the interval, getting low"},
        LineRow{"TwiceTheInterval", 2, 0.5, "Timer: late, 2.0 times the interval, getting low"},
        LineRow{"YellowThresholdIsRed", 2, 0.4, "Timer: late, 2.5 times the interval, low"},
        LineRow{"Stalled", 2, 1e-9, "Timer: late, 1000 or more times the interval, low"},
        LineRow{"Zero", 2, 0.0, "Timer: no reading, low"},
        LineRow{"Negative", 2, -1.0, "Timer: no reading, low"},
        LineRow{"NotANumber", 2, nan, "Timer: no reading, low"}),
    RowName{});

// The value is 1 / (1 + steps), a step being 300 ms: 0.5 is one step, 300 to 599 ms, and a third
// is two, 600 to 899 ms. Nothing is faster than no steps, so a value above 1 is no reading, and
// neither is 0, which no number of steps gives.
INSTANTIATE_TEST_SUITE_P(
    DiskProbe, AxisReadingTest,
    ::testing::Values(LineRow{"Fast", 3, 1.0, "Disk probe: fast, under 300 ms, plenty"},
                      LineRow{"OneStep", 3, 0.5, "Disk probe: slow, 300 to 599 ms, getting low"},
                      LineRow{"TwoSteps", 3, 1.0 / 3.0, "Disk probe: slow, 600 to 899 ms, low"},
                      LineRow{"VerySlow", 3, 1e-7, "Disk probe: slow, 3000000 ms or more, low"},
                      LineRow{"AboveOne", 3, 2.0, "Disk probe: no reading, low"},
                      LineRow{"Zero", 3, 0.0, "Disk probe: no reading, low"},
                      LineRow{"NotANumber", 3, nan, "Disk probe: no reading, low"}),
    RowName{});

// The value is the headroom in hundreds of tasks: 0.76 means 76 left, and 200 - 76 = 124 running.
// Below zero the count goes on past the reference, -1.36 giving 200 + 136 = 336, though the line
// says "none left". A headroom of 300 out of 200 would mean fewer than no tasks and is no reading.
INSTANTIATE_TEST_SUITE_P(
    Tasks, AxisReadingTest,
    ::testing::Values(LineRow{"JustAboveGreen", 4, 0.76,
                              "Tasks: 124 running, 200 counted as full (76 left), plenty"},
                      LineRow{"GreenThresholdIsYellow", 4, 0.75,
                              "Tasks: 125 running, 200 counted as full (75 left), getting low"},
                      LineRow{"JustAboveYellow", 4, 0.41,
                              "Tasks: 159 running, 200 counted as full (41 left), getting low"},
                      LineRow{"YellowThresholdIsRed", 4, 0.4,
                              "Tasks: 160 running, 200 counted as full (40 left), low"},
                      LineRow{"Full", 4, 0.0,
                              "Tasks: 200 running, 200 counted as full (none left), low"},
                      LineRow{"NegativeHeadroom", 4, -1.36,
                              "Tasks: 336 running, 200 counted as full (none left), low"},
                      LineRow{"MoreHeadroomThanTasks", 4, 3.0, "Tasks: no reading, low"},
                      LineRow{"HugeNegative", 4, -1e300, "Tasks: no reading, low"},
                      LineRow{"NotANumber", 4, nan, "Tasks: no reading, low"}),
    RowName{});

// Drives begin at axis 5 with C:, so axis 28 is Z:. Axes beyond that are numbered instead, axis 29
// being drive 29 - 4 = 25, and have no reading even for 0.0, which on a lettered drive is 0% free.
INSTANTIATE_TEST_SUITE_P(
    Drives, AxisReadingTest,
    ::testing::Values(LineRow{"FirstIsC", 5, 0.31, "C: 31% free, low"},
                      LineRow{"SecondIsD", 6, 0.78, "D: 78% free, plenty"},
                      LineRow{"LastIsZ", 28, 0.5, "Z: 50% free, getting low"},
                      LineRow{"PastZHasNoLetter", 29, 0.0, "Drive 25 (past Z:): no reading, low"},
                      LineRow{"FarPastZ", 1004, 0.0, "Drive 1000 (past Z:): no reading, low"},
                      LineRow{"GreenThresholdIsYellow", 5, 0.75, "C: 75% free, getting low"},
                      LineRow{"Full", 5, 0.0, "C: 0% free, low"},
                      LineRow{"Empty", 5, 1.0, "C: 100% free, plenty"},
                      LineRow{"AboveOne", 5, 1.5, "C: no reading, low"},
                      LineRow{"NotANumber", 5, nan, "C: no reading, low"}),
    RowName{});

// The size is in bytes and includes the null.
struct SummaryRow {
    std::string name;
    std::vector<double> values;
    WORD size;
    std::string expected;
};

class ChartSummaryTest : public ::testing::TestWithParam<SummaryRow> {
protected:
    void SetUp() override { useReferenceSettings(); }
};

TEST_P(ChartSummaryTest, LeadsWithWhatIsNotPlenty) {
    const SummaryRow& row = GetParam();
    std::vector<WORD> bands;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        // The rows are written as readings and turned into bands here, because ChartSummary is
        // given bands only. The position in the list is the axis number and so decides the name.
        bands.push_back(AxisBand(static_cast<SHORT>(i), row.values[i]));
    }
    // One byte more than the function is told of. It must still hold its mark afterwards, which
    // shows that nothing was written past the given size.
    std::vector<char> text(row.size + 1u, '#');
    ChartSummary(bands.data(), static_cast<WORD>(bands.size()), text.data(), row.size);
    EXPECT_EQ(text[row.size], '#') << "wrote past the end";
    EXPECT_EQ(std::string(text.data()), row.expected);
}

// Low axes come before those getting low, each group in axis order, and "the rest plenty" appears
// only if some axis is plenty. In 27 bytes the first two parts, 25 characters and the null, fit,
// but the 17 characters of the rest do not. Four bytes cannot hold even the first part, so the
// text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Charts, ChartSummaryTest,
    ::testing::Values(
        SummaryRow{"AllPlenty", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, 512, "All plenty"},
        SummaryRow{"LowBeforeGettingLow",
                   {1.0, 1.0, 1.0, 1.0, 0.5, 0.2},
                   512,
                   "C: low; Tasks getting low; the rest plenty"},
        SummaryRow{
            "NoReadingIsLow", {1.0, 1.0, 1.0, 1.0, 1.0, nan}, 512, "C: low; the rest plenty"},
        SummaryRow{"NothingPlentyHasNoRest",
                   {0.5, 0.1, 0.6, 0.1, 0.1},
                   512,
                   "Largest block low; Disk probe low; Tasks low; Free memory getting low; "
                   "Timer getting low"},
        SummaryRow{"ATextTooSmallKeepsWholeParts",
                   {1.0, 1.0, 1.0, 1.0, 0.5, 0.2},
                   27,
                   "C: low; Tasks getting low"},
        SummaryRow{"NoRoomAtAll", {1.0, 0.2}, 4, ""}),
    RowName{});

// Names are looked up without any reading, so the row has no value.
struct NameRow {
    std::string name;
    SHORT axis;
    WORD size;
    std::string expected;
};

class AxisNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(AxisNameTest, IsCutToItsBuffer) {
    const NameRow& row = GetParam();
    std::vector<char> text(row.size + 1u, '#');
    AxisName(row.axis, text.data(), row.size);
    EXPECT_EQ(text[row.size], '#') << "wrote past the end";
    EXPECT_EQ(std::string(text.data()), row.expected);
}

// A name is cut in the middle, unlike a summary, which drops whole parts: 5 bytes leave "Free" and
// 2 leave "D". Offset 23 from the first drive is Z:, and offset 24 is the first without a letter.
// One byte holds just the null.
INSTANTIATE_TEST_SUITE_P(
    Names, AxisNameTest,
    ::testing::Values(NameRow{"FixedAxis", AXIS_LARGEST_BLOCK, AXIS_NAME_SIZE, "Largest block"},
                      NameRow{"FixedAxisCut", AXIS_FREE_MEMORY, 5, "Free"},
                      NameRow{"FirstDrive", AXIS_FIRST_DRIVE, AXIS_NAME_SIZE, "C:"},
                      NameRow{"LastDrive", AXIS_FIRST_DRIVE + 23, AXIS_NAME_SIZE, "Z:"},
                      NameRow{"DriveCut", AXIS_FIRST_DRIVE + 1, 2, "D"},
                      NameRow{"PastZ", AXIS_FIRST_DRIVE + 24, AXIS_NAME_SIZE, "Drive 25 (past Z:)"},
                      NameRow{"OnlyRoomForTheNull", AXIS_TIMER, 1, ""}),
    RowName{});

class ChartReadoutTest : public ::testing::Test {
protected:
    void SetUp() override { useReferenceSettings(); }

    // Builds the whole text in a buffer of the given size, with a marked byte behind it as a
    // guard, so each test that uses it also checks the limit.
    std::string readout(const std::vector<double>& values, WORD cbText = READOUT_SIZE) {
        std::vector<char> text(cbText + 1, '#');
        ChartReadout(values.data(), static_cast<WORD>(values.size()), text.data(), cbText);
        EXPECT_EQ(text[cbText], '#') << "wrote past the end";
        return text.data();
    }
};

TEST_F(ChartReadoutTest, NoDrivesGivesTheTitleAndTheFiveFixedAxes) {
    // Five values are passed although Settings.axisCount is 6: the number of lines follows the
    // count given to ChartReadout. Breaks stand between lines, and none follows the last.
    EXPECT_EQ(readout({1.0, 0.5, 1.0, 0.5, 0.5}),
              "Pelmar Graph\n"
              "Free memory: 100% of 1024 kB, plenty\n"
              "Largest block: 50% of 2048 kB, getting low\n"
              "Timer: on time, plenty\n"
              "Disk probe: slow, 300 to 599 ms, getting low\n"
              "Tasks: 150 running, 200 counted as full (50 left), getting low");
}

TEST_F(ChartReadoutTest, TwentyFourDrivesRunFromCToZ) {
    std::vector<double> values = {1.0, 1.0, 1.0, 1.0, 1.0};
    // The shares are 0%, 1% and so on up to 23%, different for each drive, so a line that belongs
    // to another letter shows.
    for (int k = 0; k < 24; ++k) {
        values.push_back(k / 100.0);
    }
    const std::string text = readout(values);
    EXPECT_EQ(ReadoutLines(text.c_str()), 30);
    char szLine[READOUT_LINE_SIZE];
    ASSERT_TRUE(ReadoutLine(text.c_str(), 6, szLine, sizeof(szLine)));
    EXPECT_STREQ(szLine, "C: 0% free, low");
    ASSERT_TRUE(ReadoutLine(text.c_str(), 29, szLine, sizeof(szLine)));
    EXPECT_STREQ(szLine, "Z: 23% free, low");
}

TEST_F(ChartReadoutTest, AnyValueGivesOneLinePerAxis) {
    // NaN, infinities, a negative zero and extreme sizes, spread over five fixed axes and two
    // drives. Each must still give exactly one line; the added 1 below is the title.
    const std::vector<double> values = {nan, -infinity, infinity, -0.0, 1e308, nan, -1e-300};
    const std::string text = readout(values);
    EXPECT_EQ(ReadoutLines(text.c_str()), values.size() + 1);
    for (char c : text) {
        // A break is the only control character allowed, since ReadoutLine finds lines by it.
        EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
    }
}

TEST_F(ChartReadoutTest, ATextTooSmallKeepsWholeLinesOnly) {
    // The title (12) and the free-memory line (36) with their break fit in
    // 50 bytes with the null; the next line does not.
    EXPECT_EQ(readout({1.0, 0.5, 1.0}, 50), "Pelmar Graph\nFree memory: 100% of 1024 kB, plenty");
    // The title has 12 characters and needs 13 bytes with its null. One byte less leaves nothing
    // at all rather than part of a title.
    EXPECT_EQ(readout({1.0}, 12), "");
    EXPECT_EQ(readout({1.0}, 13), "Pelmar Graph");
}

// The line is counted from 0, which is the title.
struct LineOfTextRow {
    std::string name;
    WORD line;
    BOOL found;
    std::string expected;
};

class ReadoutLineTest : public ::testing::TestWithParam<LineOfTextRow> {};

TEST_P(ReadoutLineTest, FindsTheLineByItsNumber) {
    // Room for seven characters and the null, so that "second line" comes back as "second " with
    // its blank.
    char szLine[8];
    EXPECT_EQ(
        ReadoutLine("Title\nfirst\nsecond line\nthird", GetParam().line, szLine, sizeof(szLine)),
        GetParam().found);
    // Read even when the line was not found, so ReadoutLine must leave an empty string in that
    // case and not an untouched buffer.
    EXPECT_EQ(std::string(szLine), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadoutLineTest,
                         ::testing::Values(LineOfTextRow{"Title", 0, TRUE, "Title"},
                                           LineOfTextRow{"Middle", 1, TRUE, "first"},
                                           LineOfTextRow{"CutToTheBuffer", 2, TRUE, "second "},
                                           LineOfTextRow{"Last", 3, TRUE, "third"},
                                           LineOfTextRow{"BeyondTheEnd", 4, FALSE, ""}),
                         RowName{});

// The room is in bytes and includes the null, so room 1 can hold only an empty text.
struct CutRow {
    std::string name;
    std::string text;
    WORD room;
    std::string expected;
};

class CutAtLineTest : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutAtLineTest, KeepsTheWholeLinesThatFit) {
    // The extra byte lies outside the room passed on and must keep its mark.
    std::vector<char> tip(GetParam().room + 1, '#');
    CutAtLine(GetParam().text.c_str(), tip.data(), GetParam().room);
    EXPECT_EQ(tip[GetParam().room], '#') << "wrote past the end";
    EXPECT_EQ(std::string(tip.data()), GetParam().expected);
}

// The text "ab\ncd\nef" has 8 characters and needs 9 bytes. With 8 it goes back to the last break
// that fits and loses "ef"; with 6 it ends exactly before a break and keeps "cd". A first line
// that is too long is the exception: with no earlier break to go back to, it is cut in the middle
// and keeps "abcd".
INSTANTIATE_TEST_SUITE_P(Tips, CutAtLineTest,
                         ::testing::Values(CutRow{"FitsWhole", "ab\ncd\nef", 9, "ab\ncd\nef"},
                                           CutRow{"OneShort", "ab\ncd\nef", 8, "ab\ncd"},
                                           CutRow{"BreakJustAtTheEnd", "ab\ncd\nef", 6, "ab\ncd"},
                                           CutRow{"InsideASecondLine", "ab\ncdef\ngh", 6, "ab"},
                                           CutRow{"FirstLineTooLong", "abcdefgh\nij", 5, "abcd"},
                                           CutRow{"RoomForTheNullOnly", "ab\ncd", 1, ""}),
                         RowName{});

// Drive lines name what each letter stands for, as the system's volume
// information says; a drive it cannot name has its letter alone.
class NamedDriveTest : public ChartTest, public ::testing::WithParamInterface<LineRow> {
protected:
    void SetUp() override {
        // The base fixture comes first, as the next statement already uses the fake system through
        // its pointer.
        ChartTest::SetUp();
        // C:, D: and E: only: F: stands for nothing.
        fake->machineDrives = {"/", "/home", "/media/someone/" + std::string(60, 'x')};
    }
};

TEST_P(NamedDriveTest, SaysWhatTheLetterStandsFor) {
    EXPECT_EQ(lineOf(GetParam().axis, GetParam().value), GetParam().expected);
}

// Letters follow the order of the drive list, C: being its first entry. The third name has 15
// characters before its 60 x's and is cut after 32 of them, at 47 characters, without losing the
// closing bracket or the reading. A name is shown even when the value is NaN.
INSTANTIATE_TEST_SUITE_P(
    Drives, NamedDriveTest,
    ::testing::Values(LineRow{"RootIsC", 5, 0.31, "C: (/) 31% free, low"},
                      LineRow{"HomeIsD", 6, 0.78, "D: (/home) 78% free, plenty"},
                      LineRow{"ALongNameIsCut", 7, 0.5,
                              "E: (/media/someone/" + std::string(32, 'x') +
                                  ") 50% free, getting low"},
                      LineRow{"UnnamedDriveHasItsLetter", 8, 0.5, "F: 50% free, getting low"},
                      LineRow{"NamedWithoutAReading", 5, nan, "C: (/) no reading, low"}),
    RowName{});

// A chart's lines are kept from one readout to the next: a line is made
// again when anything it follows from changed, each row changing one thing.
enum class LineChange { none, value, setting, driveName, notANumberAgain };

struct KeptLineRow {
    std::string name;
    LineChange change;
    WORD line; // of the readout, 1 for the first axis
};

class KeptLineTest : public ChartTest, public ::testing::WithParamInterface<KeptLineRow> {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        fake->machineDrives = {"/", "/home"};
        useReferenceSettings();
    }

    // Goes through ChartReadout, where lines are kept between calls, whereas lineOf asks
    // AxisReading for a single line directly. Writing to szReadout uses the same text that
    // DrawChart fills.
    std::string lineOfReadout(const std::vector<double>& values, WORD line) {
        ChartReadout(values.data(), static_cast<WORD>(values.size()), szReadout, sizeof(szReadout));
        char szLine[READOUT_LINE_SIZE];
        EXPECT_TRUE(ReadoutLine(szReadout, line, szLine, sizeof(szLine)));
        return szLine;
    }
};

TEST_P(KeptLineTest, IsMadeAgainWhenWhatItFollowsFromChanged) {
    const KeptLineRow& row = GetParam();
    // Five fixed axes, C: at 0.31 and D: at NaN. NaN is not equal even to itself, so the row that
    // repeats it covers the case where an ordinary comparison of values would see a change; the
    // text must come out the same.
    std::vector<double> values = {0.5, 0.5, 1.0, 1.0, 0.5, 0.31, nan};
    const std::string before = lineOfReadout(values, row.line);
    switch (row.change) {
    case LineChange::none:
    case LineChange::notANumberAgain:
        break;
    case LineChange::value:
        // No value in the list is 0.25, so whichever line the row names gets a new reading.
        values[row.line - 1u] = 0.25;
        break;
    case LineChange::setting:
        Settings.maxMemBytes = 4096u << 10;
        Settings.maxTasks = 300;
        break;
    case LineChange::driveName:
        // A new fake system takes the place of the old one, so the fixture's pointer must follow
        // before the drives are named. The fake before the colons is the namespace: a name in that
        // place is not looked up as a variable, so the member does not hide it.
        fake = &fake::install();
        fake->machineDrives = {"/", "/elsewhere"};
        break;
    }
    const std::string now = lineOfReadout(values, row.line);
    // The kept line must equal one made now from the same value, settings and drive names.
    EXPECT_EQ(now, lineOf(static_cast<SHORT>(row.line - 1u), values[row.line - 1u]));
    if (row.change == LineChange::none || row.change == LineChange::notANumberAgain) {
        EXPECT_EQ(now, before);
    } else {
        // Makes sure that the change reaches the line at all; otherwise a stale line would pass
        // the comparison above.
        EXPECT_NE(now, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptLineTest,
    ::testing::Values(KeptLineRow{"Unchanged", LineChange::none, 1},
                      KeptLineRow{"AnotherValue", LineChange::value, 1},
                      KeptLineRow{"AnotherValueOfADrive", LineChange::value, 6},
                      KeptLineRow{"AnotherReferenceLevel", LineChange::setting, 1},
                      KeptLineRow{"AnotherTaskCount", LineChange::setting, 5},
                      KeptLineRow{"TheDriveNamedAnew", LineChange::driveName, 7},
                      KeptLineRow{"NotANumberTwice", LineChange::notANumberAgain, 7}),
    RowName{});

// What the sampler measured comes back in words: the readings go through
// SampleAxis and the line says them, at the edges of each band.
struct SampledProbeRow {
    // The time has 64 bits, the other figure is the text expected for it. Whole steps of 300 ms
    // decide: 299 is none, 599 is one, and 2999999 is 9999 steps, which reads 2999700 to 2999999.
    // From 10000 steps on the line gives no upper end.
    std::string name;
    std::uint64_t milliseconds;
    std::string expected;
};

class SampledProbeTest : public ChartTest, public ::testing::WithParamInterface<SampledProbeRow> {};

TEST_P(SampledProbeTest, SaysTheBandOfTheProbesTime) {
    // Must be set before SampleAxis, which takes the reading during the call in the next line.
    fake->probeMilliseconds = GetParam().milliseconds;
    EXPECT_EQ(lineOf(AXIS_DISK_PROBE, SampleAxis(AXIS_DISK_PROBE)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SampledProbeTest,
    ::testing::Values(
        SampledProbeRow{"Instant", 0, "Disk probe: fast, under 300 ms, plenty"},
        SampledProbeRow{"JustUnderOneStep", 299, "Disk probe: fast, under 300 ms, plenty"},
        SampledProbeRow{"OneStep", 300, "Disk probe: slow, 300 to 599 ms, getting low"},
        SampledProbeRow{"JustUnderTwoSteps", 599, "Disk probe: slow, 300 to 599 ms, getting low"},
        SampledProbeRow{"TwoSteps", 600, "Disk probe: slow, 600 to 899 ms, low"},
        SampledProbeRow{"JustUnderTheLongestBand", 2999999,
                        "Disk probe: slow, 2999700 to 2999999 ms, low"},
        SampledProbeRow{"TheLongestBand", 3000000, "Disk probe: slow, 3000000 ms or more, low"},
        SampledProbeRow{"LongestTick", 0xFFFFFFFF, "Disk probe: slow, 3000000 ms or more, low"}),
    RowName{});

// The reference is part of the row, as the count has to be recovered from the headroom for small
// and large references alike.
struct SampledTasksRow {
    std::string name;
    WORD maxTasks;
    unsigned tasks;
    std::string expected;
};

class SampledTasksTest : public ChartTest, public ::testing::WithParamInterface<SampledTasksRow> {};

TEST_P(SampledTasksTest, SaysTheRunningCount) {
    // Set after the fixture's SetUp, so it replaces the reference put there. SampleAxis and the
    // line both depend on it, and they must see the same one for the count to come out right.
    Settings.maxTasks = GetParam().maxTasks;
    fake->tasks = GetParam().tasks;
    EXPECT_EQ(lineOf(AXIS_TASKS, SampleAxis(AXIS_TASKS)), GetParam().expected);
}

// The headroom has to be signed: 65535 tasks against 200 are 65335 too many, and the line must
// still give 65535 running. One task left is just 0.01 and low. With a reference of 0 and no tasks
// nothing is left, so the line is low although nothing runs.
INSTANTIATE_TEST_SUITE_P(
    Counts, SampledTasksTest,
    ::testing::Values(
        SampledTasksRow{"None", 200, 0, "Tasks: 0 running, 200 counted as full (200 left), plenty"},
        SampledTasksRow{"OneUnderTheReference", 200, 199,
                        "Tasks: 199 running, 200 counted as full (1 left), low"},
        SampledTasksRow{"AtTheReference", 200, 200,
                        "Tasks: 200 running, 200 counted as full (none left), low"},
        SampledTasksRow{"OneBeyondTheReference", 200, 201,
                        "Tasks: 201 running, 200 counted as full (none left), low"},
        SampledTasksRow{"TheLargestCount", 200, 65535,
                        "Tasks: 65535 running, 200 counted as full (none left), low"},
        SampledTasksRow{"ZeroReference", 0, 0,
                        "Tasks: 0 running, 0 counted as full (none left), low"},
        SampledTasksRow{"LargestReferenceAndNone", 65535, 0,
                        "Tasks: 0 running, 65535 counted as full (65535 left), plenty"},
        SampledTasksRow{"LargestReferenceMet", 65535, 65535,
                        "Tasks: 65535 running, 65535 counted as full (none left), low"}),
    RowName{});

// Lateness is rounded to tenths: 1049 ms against 1000 is 1.0 and on time, 1050 is 1.1 and late,
// and 999949 is 999.9, the last figure before "1000 or more". No time passed at all also counts as
// on time.
struct SampledTimerRow {
    std::string name;
    DWORD elapsed;
    std::string expected;
};

class SampledTimerTest : public ChartTest, public ::testing::WithParamInterface<SampledTimerRow> {};

TEST_P(SampledTimerTest, SaysHowLateTheTimerWas) {
    // The start is taken before the clock moves on, so that exactly the row's time lies between
    // the two.
    lastArmTick = GetTickCount();
    fake->clockMilliseconds += GetParam().elapsed;
    EXPECT_EQ(lineOf(AXIS_TIMER, SampleAxis(AXIS_TIMER)), GetParam().expected);
}

// Against the fixture's interval of 1000 ms.
INSTANTIATE_TEST_SUITE_P(
    Lateness, SampledTimerTest,
    ::testing::Values(SampledTimerRow{"NoTimePassed", 0, "Timer: on time, plenty"},
                      SampledTimerRow{"Early", 500, "Timer: on time, plenty"},
                      SampledTimerRow{"OnTime", 1000, "Timer: on time, plenty"},
                      SampledTimerRow{"UnderHalfATenthLate", 1049, "Timer: on time, plenty"},
                      SampledTimerRow{"HalfATenthLate", 1050,
                                      "Timer: late, 1.1 times the interval, plenty"},
                      SampledTimerRow{"JustUnderTheLongestLate", 999949,
                                      "Timer: late, 999.9 times the interval, low"},
                      SampledTimerRow{"TheLongestLate", 1000000,
                                      "Timer: late, 1000 or more times the interval, low"}),
    RowName{});

// DrawChart leaves the text of what it drew: the readings come back exactly
// from the scripted values.
TEST_F(ChartTest, DrawChartLeavesTheTextOfWhatItDrew) {
    makeWindow(64, 64);
    drawChartOf({0.5, 1.0, 0.5, 0.5, 0.5, 0.25});
    // The largest block is measured against 1024 kB here, the fixture's own level, and not the
    // 2048 kB of the reference settings. Its value of 1.0 and the drive's name follow the same
    // wording rules as the tables above.
    EXPECT_STREQ(szReadout, "Pelmar Graph\n"
                            "Free memory: 50% of 1024 kB, getting low\n"
                            "Largest block: 100% or more of 1024 kB, plenty\n"
                            "Timer: late, 2.0 times the interval, getting low\n"
                            "Disk probe: slow, 300 to 599 ms, getting low\n"
                            "Tasks: 150 running, 200 counted as full (50 left), getting low\n"
                            "C: (/fake/drive-3) 25% free, low");
    // The second chart has no drive and is drawn over a longer text. The count of 6, a title and
    // five axes, shows that no line of the first chart is left.
    drawChartOf({1.0, 1.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(ReadoutLines(szReadout), 6);
}

} // namespace
} // namespace pelmar::test
