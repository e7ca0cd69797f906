// DrawChart when memory runs short: the value array, the window DC, the
// memory DC or the bitmap cannot be had. The tick is not drawn, and nothing
// is left behind.
#include "chart_fixture.h"
#include "test_rows.h"

#include <new>
#include <string>

namespace {

bool failValueArrays = false;

} // namespace

// The array form of nothrow new, as the standard library has it, except
// that a test can make it fail.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failValueArrays) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;

class ChartFailureTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        WindowSurface& surface = makeWindow(48, 48);
        surface.changed = [this] { ++updates; };
        scriptAxes({1.0, 0.5, 0.35, 1.0, 0.5, 1.0});
    }
    void TearDown() override {
        failValueArrays = false;
        ChartTest::TearDown();
    }

    // The window is as it was made: all white, never updated.
    void expectUntouched() const {
        EXPECT_EQ(updates, 0);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                ASSERT_EQ(pixels().pixel(x, y), white) << x << "," << y;
            }
        }
    }

    int updates = 0;
};

TEST_F(ChartFailureTest, WithoutTheValueArrayNothingIsSampledOrDrawn) {
    failValueArrays = true;
    DrawChart(window);
    failValueArrays = false;
    expectUntouched();
    EXPECT_TRUE(fake->createdFiles.empty());
    EXPECT_TRUE(fake->queriedDrives.empty());
}

// The chart asks GDI for three objects, in order: the window DC, the memory
// DC and the bitmap. Each in turn fails.
struct AllocationCase {
    std::string name;
    int succeeding; // allocations that succeed before the failing one
};

class GdiFailureTest : public ChartFailureTest,
                       public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(GdiFailureTest, SkipsTheTickAndLeaksNothing) {
    failNextGdiAllocations(1, GetParam().succeeding);
    DrawChart(window);
    failNextGdiAllocations(0);
    expectUntouched();
    EXPECT_FALSE(fake->createdFiles.empty()); // sampling came first
    // The fixture checks that every object made was given back.
}

TEST_P(GdiFailureTest, TheNextTickDrawsAgain) {
    failNextGdiAllocations(1, GetParam().succeeding);
    DrawChart(window);
    DrawChart(window);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(pixels().pixel(0, 24), black); // the outline
}

INSTANTIATE_TEST_SUITE_P(Allocations, GdiFailureTest,
                         ::testing::Values(AllocationCase{"WindowDc", 0},
                                           AllocationCase{"MemoryDc", 1},
                                           AllocationCase{"Bitmap", 2}),
                         [](const ::testing::TestParamInfo<AllocationCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace pelmar::test
