// Where a window given no position stands before a window manager that does
// not place it takes it: the n-th window of the program on the screen one
// step further down and right, back at the start before it would leave the
// screen.
#include "test_rows.h"
#include "x11_placement.h"

#include <gtest/gtest.h>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

struct CascadeRow {
    const char* name;
    int others; // windows of the program already on the screen
    int width;  // the window's
    int height;
    int x; // where it stands
    int y;
};

class CascadeTest : public ::testing::TestWithParam<CascadeRow> {};

TEST_P(CascadeTest, WindowStandsBelowTheOthers) {
    const CascadeRow& row = GetParam();
    const pelmar::CascadePoint point =
        pelmar::cascadePoint(row.others, row.width, row.height, 1024, 768);
    EXPECT_EQ(point.x, row.x);
    EXPECT_EQ(point.y, row.y);
}

// On a 1024 x 768 screen a 400 x 300 window has room for 14 steps of 32
// down (468 / 32) and 19 across.
INSTANTIATE_TEST_SUITE_P(
    Cascade, CascadeTest,
    ::testing::Values(
        CascadeRow{"the_first_window_clear_of_the_corner", 0, 400, 300, 32, 32},
        CascadeRow{"the_second_one_step_further", 1, 400, 300, 64, 64},
        CascadeRow{"the_last_that_fits", 13, 400, 300, 448, 448},
        CascadeRow{"back_at_the_start_before_leaving_the_screen", 14, 400, 300, 32, 32},
        CascadeRow{"a_window_as_large_as_the_screen_at_the_start", 3, 1024, 768, 32, 32},
        CascadeRow{"a_window_larger_than_the_screen_at_the_start", 1, 2000, 2000, 32, 32}),
    RowName{});

} // namespace
