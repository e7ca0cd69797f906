// A window's chart as screen readers read it through Qt's accessibility
// (SetWindowChartInfo), and the calls refused at the door.
#include "user_fixture.h"

#include "test_rows.h"
#include "user_windows.h"

#include <winable.h>

#include <QAccessible>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pelmar::widgetOfWindow;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// The struct starts zeroed and strncpy copies at most one byte less than the array holds, so the
// last byte of szName and szText stays zero. A longer text is cut short but still terminated.
CHARTPART partOf(RECT bounds, const char* name, const char* text) {
    CHARTPART part{};
    part.rcBounds = bounds;
    std::strncpy(part.szName, name, sizeof(part.szName) - 1);
    std::strncpy(part.szText, text, sizeof(part.szText) - 1);
    return part;
}

class ChartInfoTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        parts = {
            partOf(RECT{10, 0, 30, 20}, "Free memory", "Free memory: 50% of 1024 kB, getting low"),
            partOf(RECT{0, 10, 20, 32}, "C:", "C: (/) 31% free, low")};
        info.cbSize = sizeof(info);
        // The first line of this text is what the chart is expected to give as its name, and the
        // whole text, that line included, as its description.
        info.lpszText =
            "Pelmar Graph\nFree memory: 50% of 1024 kB, getting low\nC: (/) 31% free, low";
        info.lpszSummary = "C: low; Free memory getting low";
        // info only points into the vector. A test that adds or replaces parts must set lpParts
        // and nParts again, since the vector may move its storage.
        info.lpParts = parts.data();
        info.nParts = static_cast<WORD>(parts.size());
    }

    // Takes the chart as the window's first child and gives null when the window has no accessible
    // interface. Ask again after a change rather than keep the result.
    static QAccessibleInterface* chartOf(HWND hWnd) {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(widgetOfWindow(hWnd));
        return window != nullptr ? window->child(0) : nullptr;
    }

    std::vector<CHARTPART> parts;
    CHARTINFO info{};
};

TEST_F(ChartInfoTest, WindowIsAFrameNamedByItsTitleMinimizedToo) {
    HWND hWnd = makeWindow();
    ShowWindow(hWnd, SW_MINIMIZE);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(widgetOfWindow(hWnd));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Test");
    // No chart has been described yet, so the single child is there before the first
    // SetWindowChartInfo.
    EXPECT_EQ(window->childCount(), 1);
}

TEST_F(ChartInfoTest, ChartAndItsPartsSayWhatTheProgramTold) {
    HWND hWnd = makeWindow();
    ASSERT_EQ(SetWindowChartInfo(hWnd, &info), TRUE);
    QAccessibleInterface* chart = chartOf(hWnd);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name).toStdString(), "Pelmar Graph");
    EXPECT_EQ(chart->text(QAccessible::Description).toStdString(), info.lpszText);
    ASSERT_EQ(chart->childCount(), 2);
    // Children follow the order of parts, so index 1 is the "C:" part.
    QAccessibleInterface* drive = chart->child(1);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->text(QAccessible::Name).toStdString(), "C:");
    EXPECT_EQ(drive->text(QAccessible::Description).toStdString(), "C: (/) 31% free, low");
    EXPECT_EQ(drive->parent(), chart);
    EXPECT_EQ(chart->indexOfChild(drive), 1);
    // The sector's box, from the window's client origin on the screen.
    const QPoint origin = widgetOfWindow(hWnd)->mapToGlobal(QPoint(0, 0));
    // rcBounds is {0, 10, 20, 32} as left, top, right, bottom. Right and bottom lie outside the
    // box, which makes it 20 - 0 = 20 wide and 32 - 10 = 22 high.
    EXPECT_EQ(drive->rect(), QRect(origin + QPoint(0, 10), QSize(20, 22)));
}

// The interface of the second part is fetched before the chart shrinks and used afterwards, as a
// screen reader may do. It must still answer calls, reporting itself invalid and nameless.
TEST_F(ChartInfoTest, AChartWithFewerPartsLeavesNoStalePart) {
    HWND hWnd = makeWindow();
    ASSERT_EQ(SetWindowChartInfo(hWnd, &info), TRUE);
    QAccessibleInterface* drive = chartOf(hWnd)->child(1);
    ASSERT_NE(drive, nullptr);
    // The array still holds two parts, so the count alone decides how many the chart shows.
    info.nParts = 1;
    ASSERT_EQ(SetWindowChartInfo(hWnd, &info), TRUE);
    EXPECT_EQ(chartOf(hWnd)->childCount(), 1);
    EXPECT_EQ(chartOf(hWnd)->child(1), nullptr);
    EXPECT_FALSE(drive->isValid());
    EXPECT_EQ(drive->text(QAccessible::Name).toStdString(), "");
}

struct RefusedChartRow {
    // Both arguments are references, so a row can spoil the structure or swap the window handle
    // the call is made on.
    std::string name;
    void (*change)(CHARTINFO& info, HWND& hWnd);
};

class RefusedChartTest : public ChartInfoTest,
                         public ::testing::WithParamInterface<RefusedChartRow> {};

TEST_P(RefusedChartTest, LeavesTheChartAsItWas) {
    HWND hWnd = makeWindow();
    ASSERT_EQ(SetWindowChartInfo(hWnd, &info), TRUE);
    // The copy gets a different text, so a call that was wrongly accepted would show in the
    // description. info keeps the old text for the comparison.
    CHARTINFO changed = info;
    changed.lpszText = "Pelmar Graph\nsomething else";
    HWND target = hWnd;
    GetParam().change(changed, target);
    EXPECT_EQ(SetWindowChartInfo(target, &changed), FALSE);
    EXPECT_EQ(chartOf(hWnd)->text(QAccessible::Description).toStdString(), info.lpszText);
    // Nothing to announce on either: no crash, no change.
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, target, OBJID_CLIENT, 7);
    EXPECT_EQ(chartOf(hWnd)->childCount(), 2);
}

// Each row spoils one thing: a size one byte short, a null array while nParts still says 2, or a
// handle that names no window. In the last case the real window's chart is still the one examined.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedChartTest,
    ::testing::Values(
        RefusedChartRow{"WrongSize", [](CHARTINFO& i, HWND&) { i.cbSize = sizeof(i) - 1; }},
        RefusedChartRow{"PartsMissing", [](CHARTINFO& i, HWND&) { i.lpParts = nullptr; }},
        RefusedChartRow{"NoWindow",
                        [](CHARTINFO&, HWND& h) { h = reinterpret_cast<HWND>(0x7fff0); }}),
    RowName{});

TEST_F(ChartInfoTest, NoInfoIsRefused) {
    HWND hWnd = makeWindow();
    EXPECT_EQ(SetWindowChartInfo(hWnd, nullptr), FALSE);
}

} // namespace
