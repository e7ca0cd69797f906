// When Alert When Red alerts: the edges into red, the baseline, the rest of a
// minute out of red, and what the alert says.
#include "alert.h"

#include "readout.h"
#include "settings.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// A band as one letter: green, yellow, red, n for a value that is not a
// number, e for exactly the red threshold, f just above it.
AxisValue valueOf(char band) {
    // The letter r has no case of its own: it takes the default, 0.1, and so does a mistyped
    // letter. The pair 0.4 and 0.41 brackets the red threshold, with the lower one still red.
    switch (band) {
    case 'g':
        return 0.9;
    case 'y':
        return 0.5;
    case 'e':
        return 0.4;
    case 'f':
        return 0.41;
    case 'n':
        return std::nan("");
    default:
        return 0.1;
    }
}

// The position of a letter is the index of its axis, so "gr" gives axis 0 the value 0.9 and axis 1
// the value 0.1.
std::vector<AxisValue> valuesOf(const std::string& bands) {
    std::vector<AxisValue> values;
    for (const char band : bands) {
        values.push_back(valueOf(band));
    }
    return values;
}

// One tick: when, each axis's band, and which axes alert ('!') or not ('.').
struct Tick {
    DWORD now;
    // The length also sets the axis count of this tick, so a string longer than the one before
    // stands for a drive the chart just got.
    const char* bands;
    // Must be as long as bands, since the marks built from the result have one character per axis.
    const char* due;
};

// The ticks of a row run in order on one ALERTSTATE, so what a tick expects depends on the
// baseline and the ticks before it.
struct EdgeRow {
    const char* name;
    const char* baseline; // the bands at turn-on; nullptr: the first tick is the baseline
    std::vector<Tick> ticks;
};

class AlertEdgeTest : public testing::TestWithParam<EdgeRow> {};

// Plays a row as the program would live it: an optional baseline, then one AlertsDue call per
// tick. The flags it fills in are turned back into a string of marks, so that a failure shows all
// axes at once.
TEST_P(AlertEdgeTest, AlertsOnlyOnTheWayIntoRedAndAfterAMinutesRest) {
    // The zeroed state means that no baseline was taken yet; rows with a null baseline depend on
    // that.
    ALERTSTATE state{};
    if (GetParam().baseline != nullptr) {
        const std::vector<AxisValue> values = valuesOf(GetParam().baseline);
        AlertBaseline(&state, values.data(), static_cast<WORD>(values.size()));
    }
    for (const Tick& tick : GetParam().ticks) {
        const std::vector<AxisValue> values = valuesOf(tick.bands);
        // Sized for the most axes there can be, but just the entries of this tick's axes are read
        // below, as the others may hold no value.
        BOOL due[MAX_AXES];
        const WORD count =
            AlertsDue(&state, values.data(), static_cast<WORD>(values.size()), tick.now, due);
        std::string marks;
        WORD marked = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            marks += due[i] ? '!' : '.';
            marked += due[i] ? 1 : 0;
        }
        EXPECT_EQ(marks, tick.due) << "at " << tick.now << " ms, bands " << tick.bands;
        // The returned count must agree with the flags, whatever the row expects of them.
        EXPECT_EQ(count, marked) << "at " << tick.now << " ms";
    }
}

// 4096 ms before the 32-bit tick count wraps. In the row that uses it, red is left at nearWrap +
// 31000, which wraps to 26904, and comes back at nearWrap + 91000, which is 86904. The unsigned
// difference is 60000, a full minute, so the alert is due.
constexpr DWORD nearWrap = 0xFFFFF000UL;

// A minute is 60000 ms from the tick that first sees the axis out of red: out at 2000, an axis red
// again at 61999 is held and at 62000 alerts. In the row of the repeated flap the axis leaves at
// 2000, 31000 and 63000, so red at 62000 comes just 31000 ms after the last exit and is held,
// while 123000 is exactly 60000 after it. An axis that appears between ticks takes its first band
// as its baseline.
INSTANTIATE_TEST_SUITE_P(
    Ticks, AlertEdgeTest,
    testing::Values(
        EdgeRow{"GreenIntoRedAlerts", "gg", {{1000, "gr", ".!"}}},
        EdgeRow{"YellowIntoRedAlerts", "yg", {{1000, "rg", "!."}}},
        EdgeRow{"GreenIntoYellowSendsNothing", "gg", {{1000, "yy", ".."}}},
        EdgeRow{"TheRedThresholdIsRedJustAboveItIsNot", "gg", {{1000, "ef", "!."}}},
        EdgeRow{"NotANumberIsRed", "g", {{1000, "n", "!"}}},
        EdgeRow{"RedAtTheBaselineSendsNothing", "rg", {{1000, "rg", ".."}, {2000, "rg", ".."}}},
        EdgeRow{
            "WithoutABaselineTheFirstTickIsOne", nullptr, {{1000, "rg", ".."}, {2000, "rr", ".!"}}},
        EdgeRow{"StayingRedSendsNothingMore",
                "g",
                {{1000, "r", "!"}, {2000, "r", "."}, {100000, "r", "."}}},
        EdgeRow{"BackIntoRedWithinAMinuteSendsNothing",
                "g",
                {{1000, "r", "!"}, {2000, "g", "."}, {30000, "r", "."}}},
        EdgeRow{"BackIntoRedAfterAMinuteOutAlertsAgain",
                "g",
                {{1000, "r", "!"}, {2000, "g", "."}, {40000, "y", "."}, {62000, "r", "!"}}},
        EdgeRow{"OneMillisecondShortOfAMinuteIsHeld",
                "g",
                {{1000, "r", "!"}, {2000, "g", "."}, {61999, "r", "."}}},
        EdgeRow{"AMinuteWithNoTickBetweenCounts",
                "g",
                {{1000, "r", "!"}, {2000, "g", "."}, {90000, "r", "!"}}},
        EdgeRow{"FlappingEveryTickAlertsOnce",
                "g",
                {{1000, "r", "!"},
                 {2000, "g", "."},
                 {3000, "r", "."},
                 {4000, "g", "."},
                 {5000, "r", "."},
                 {6000, "y", "."},
                 {7000, "r", "."}}},
        // The minute counts from the last time it left red.
        EdgeRow{"AFlapStartsTheMinuteAgain",
                "g",
                {{1000, "r", "!"},
                 {2000, "g", "."},
                 {30000, "r", "."},
                 {31000, "g", "."},
                 {62000, "r", "."},
                 {63000, "g", "."},
                 {123000, "r", "!"}}},
        EdgeRow{"RedAtTheBaselineAlertsAfterAMinuteOut",
                "r",
                {{1000, "g", "."}, {30000, "r", "."}, {31000, "g", "."}, {91000, "r", "!"}}},
        EdgeRow{"TwoAxesIntoRedAtOneTickAreBothDue",
                "ggg",
                {{1000, "rgr", "!.!"}, {2000, "rrr", ".!."}}},
        EdgeRow{"TheMinuteIsRightAcrossTheCountersWrap",
                "g",
                {{nearWrap, "r", "!"},
                 {nearWrap + 1000, "g", "."},
                 {nearWrap + 30000, "r", "."},
                 {nearWrap + 31000, "g", "."},
                 {nearWrap + 91000, "r", "!"}}},
        EdgeRow{"ADriveTheChartJustGotIsABaseline",
                "gg",
                {{1000, "ggr", "..."}, {2000, "ggg", "..."}, {3000, "ggr", "..."}}},
        EdgeRow{"ADriveTheChartLostAndGotAgainIsABaseline",
                "ggg",
                {{1000, "gg", ".."}, {2000, "ggr", "..."}}},
        EdgeRow{"TurningOnAgainTakesANewBaseline", "r", {{1000, "g", "."}, {2000, "r", "."}}}),
    RowName());

// The second red comes 1000 ms after the first, which the minute's rest would hold back; it alerts
// because the new baseline drops what the state remembered.
TEST(AlertBaselineTest, TurningOnAgainForgetsWhatWasHeld) {
    ALERTSTATE state{};
    const std::vector<AxisValue> green = valuesOf("g");
    const std::vector<AxisValue> red = valuesOf("r");
    BOOL due[MAX_AXES];
    AlertBaseline(&state, green.data(), 1);
    // An assertion that stops the test, since without this first alert there would be nothing for
    // the second baseline to forget.
    ASSERT_EQ(AlertsDue(&state, red.data(), 1, 1000, due), 1);
    // Off and on again while green: the next red alerts at once.
    AlertBaseline(&state, green.data(), 1);
    EXPECT_EQ(AlertsDue(&state, red.data(), 1, 2000, due), 1);
}

// --- What the alert says --------------------------------------------------

struct MessageRow {
    const char* name;
    const char* due; // the axes that alert, '!' for each
    const char* title;
    std::vector<std::string> lineStarts; // how each line of the text starts
};

class AlertMessageTest : public testing::TestWithParam<MessageRow> {
protected:
    // Filled by position, so the values follow the field order of SETTINGS. The 29 axes are the
    // five fixed ones and 24 drives, C: to Z:, which is the longest row below.
    void SetUp() override { Settings = SETTINGS{1048576, 1048576, 1000, 29, 50, 24, TRUE}; }
};

// Splits at each line feed and keeps empty pieces: an empty text gives one empty line, and a line
// feed at the end gives an empty last line, which the line count in the test then catches.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Builds one value per mark, red for the axes that alert and green for the others, and checks the
// title whole but the text only by the start and end of each line, so the readings between are
// left open.
TEST_P(AlertMessageTest, NamesWhatTurnedRedWithItsReadoutLines) {
    const std::string due = GetParam().due;
    std::vector<BOOL> marks;
    std::vector<AxisValue> values;
    for (const char mark : due) {
        marks.push_back(mark == '!');
        values.push_back(mark == '!' ? 0.1 : 0.9);
    }
    char title[64];
    // The size is part of the test: 29 lines do not fit in 256 bytes, and the row with all axes
    // expects the eight that do.
    char text[256];
    AlertMessage(marks.data(), values.data(), static_cast<WORD>(due.size()), title, sizeof(title),
                 text, sizeof(text));
    EXPECT_STREQ(title, GetParam().title);
    const std::vector<std::string> lines = linesOf(text);
    // Must stop the test on a mismatch, as the loop below indexes lineStarts by line number.
    ASSERT_EQ(lines.size(), GetParam().lineStarts.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(GetParam().lineStarts[i], 0), 0u) << lines[i];
        // The ending shows that the line is whole; one cut off by the end of the buffer would lack
        // it.
        EXPECT_EQ(lines[i].substr(lines[i].size() - 5), ", low") << lines[i];
    }
}

// The first five marks are the fixed axes and the sixth is C:. One or two axes are named in the
// title, while the rows with five and 29 give a count instead.
INSTANTIATE_TEST_SUITE_P(
    Axes, AlertMessageTest,
    testing::Values(MessageRow{"OneDrive", ".....!", "Pelmar Graph: C: low", {"C:"}},
                    MessageRow{"ASecondDrive", "......!", "Pelmar Graph: D: low", {"D:"}},
                    MessageRow{"MemoryAndTasks",
                               "!...!.",
                               "Pelmar Graph: Free memory, Tasks low",
                               {"Free memory: ", "Tasks: "}},
                    MessageRow{
                        "EveryFixedAxis",
                        "!!!!!.",
                        "Pelmar Graph: 5 axes low",
                        {"Free memory: ", "Largest block: ", "Timer: ", "Disk probe: ", "Tasks: "}},
                    // Every line that fits in the balloon's text, whole.
                    MessageRow{"TwentyNineAxesKeepWholeLines",
                               "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!",
                               "Pelmar Graph: 29 axes low",
                               {"Free memory: ", "Largest block: ", "Timer: ", "Disk probe: ",
                                "Tasks: ", "C:", "D:", "E:"}}),
    RowName());

} // namespace
