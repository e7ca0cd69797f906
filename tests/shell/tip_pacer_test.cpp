// When the tray's texts go out: at once on a band change, otherwise at most
// once per pause, never while a menu is open; time given by a fake clock.
#include "test_rows.h"
#include "tip_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// One try to send: when (ms from the start), whether a band changed, whether
// a menu is open, and whether the texts should go.
struct Try {
    int atMs;
    bool urgent;
    bool menuOpen;
    bool goes;
};

struct PacerRow {
    std::string name;
    std::vector<Try> tries;
};

class TipPacerTest : public ::testing::TestWithParam<PacerRow> {};

TEST_P(TipPacerTest, SendsAsTheRuleSays) {
    const TipPacer::Clock::time_point start{std::chrono::hours(1)};
    TipPacer pacer;
    for (const Try& t : GetParam().tries) {
        const auto now = start + std::chrono::milliseconds(t.atMs);
        const bool goes = pacer.mayGo(now, t.urgent, t.menuOpen);
        EXPECT_EQ(goes, t.goes) << "at " << t.atMs << " ms";
        if (goes) {
            pacer.went(now);
        }
    }
}

constexpr bool urgent = true;
constexpr bool menu = true;
constexpr bool goes = true;

INSTANTIATE_TEST_SUITE_P(
    Rule, TipPacerTest,
    ::testing::Values(
        PacerRow{"FirstGoesAtOnce", {{0, false, false, goes}}},
        PacerRow{"WithinThePauseWaits",
                 {{0, false, false, goes},
                  {100, false, false, !goes},
                  {1999, false, false, !goes},
                  {2000, false, false, goes}}},
        PacerRow{"PauseCountsFromTheLastThatWent",
                 {{0, false, false, goes},
                  {1000, false, false, !goes},
                  {2500, false, false, goes},
                  {3000, false, false, !goes},
                  {4499, false, false, !goes},
                  {4500, false, false, goes}}},
        PacerRow{"BandChangeGoesAtOnce",
                 {{0, false, false, goes}, {100, urgent, false, goes}, {200, urgent, false, goes}}},
        PacerRow{"BandChangeStartsThePauseAgain",
                 {{0, false, false, goes},
                  {1500, urgent, false, goes},
                  {3000, false, false, !goes},
                  {3500, false, false, goes}}},
        PacerRow{"MenuOpenHoldsEvenABandChange",
                 {{0, false, false, goes},
                  {3000, urgent, menu, !goes},
                  {9000, false, menu, !goes},
                  {9100, urgent, false, goes}}},
        PacerRow{"MenuOpenHoldsTheFirst", {{0, false, menu, !goes}, {10, false, false, goes}}},
        PacerRow{"WhatWaitedThroughAMenuGoesWhenItCloses",
                 {{0, false, false, goes},
                  {500, false, menu, !goes},
                  {600, false, false, !goes},
                  {2000, false, false, goes}}}),
    RowName{});

} // namespace
} // namespace pelmar::test
