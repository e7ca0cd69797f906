// Figures drawn again reuse their paths: the same figure with the same pen
// paints exactly as it did, and anything that changes its paths (its kind,
// box, points, the pen's width or the want of a pen) makes paths of its own.
#include "gdi_fixture.h"
#include "shapes.h"
#include "test_rows.h"

#include <QImage>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;

using gdi::FigureCache;
using gdi::FigureKey;
using gdi::FigurePaths;

FigureKey pieKey(int right, std::optional<int> penWidth = 1) {
    return FigureKey{FigureKey::Kind::pie, gdi::Box{0, 0, right, 30}, QPoint(30, 0), QPoint(0, 15),
                     penWidth};
}

// A cache that counts the paths it is asked to make.
struct CountingCache {
    explicit CountingCache(std::size_t generationSize) : cache(generationSize) {}

    const FigurePaths& paths(const FigureKey& key) {
        return cache.paths(key, [this] {
            ++made;
            FigurePaths paths;
            paths.figure.addRect(0, 0, made, made); // tells one making from another
            return paths;
        });
    }

    FigureCache cache;
    int made = 0;
};

TEST(FigureCache, AFigureAskedForAgainIsNotMadeAgain) {
    CountingCache counting(8);
    const QRectF first = counting.paths(pieKey(30)).figure.boundingRect();
    EXPECT_EQ(counting.paths(pieKey(30)).figure.boundingRect(), first);
    EXPECT_EQ(counting.made, 1);
}

struct KeyRow {
    std::string name;
    FigureKey other;
};

class FigureKeyTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(FigureKeyTest, ADifferentFigureIsMadeOfItsOwn) {
    CountingCache counting(8);
    counting.paths(pieKey(30));
    counting.paths(GetParam().other);
    EXPECT_EQ(counting.made, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FigureKeyTest,
    ::testing::Values(KeyRow{"AnEllipse",
                             FigureKey{FigureKey::Kind::ellipse, gdi::Box{0, 0, 30, 30},
                                       QPoint(30, 0), QPoint(0, 15), 1}},
                      KeyRow{"AnotherBox", pieKey(31)},
                      KeyRow{"AnotherStart", FigureKey{FigureKey::Kind::pie, gdi::Box{0, 0, 30, 30},
                                                       QPoint(30, 1), QPoint(0, 15), 1}},
                      KeyRow{"AnotherEnd", FigureKey{FigureKey::Kind::pie, gdi::Box{0, 0, 30, 30},
                                                     QPoint(30, 0), QPoint(1, 15), 1}},
                      KeyRow{"AWiderPen", pieKey(30, 3)},
                      KeyRow{"NoPen", pieKey(30, std::nullopt)}),
    [](const auto& info) { return info.param.name; });

TEST(FigureCache, KeepsNoMoreThanTwoGenerations) {
    CountingCache counting(4);
    for (int right = 10; right < 50; ++right) {
        counting.paths(pieKey(right));
    }
    EXPECT_LE(counting.cache.size(), 8u);
    EXPECT_EQ(counting.made, 40);
}

TEST(FigureCache, AFigureInUseOutlivesTheTurnovers) {
    CountingCache counting(2);
    for (int right = 10; right < 30; ++right) {
        counting.paths(pieKey(5)); // drawn every time, like a wedge of the chart
        counting.paths(pieKey(right));
    }
    EXPECT_EQ(counting.made, 21);
}

// --- Through the API --------------------------------------------------------

class FigureRepeatTest : public GdiTest {
protected:
    // The pixels of one pie drawn with pen on a fresh white canvas.
    std::vector<COLORREF> pieWith(HPEN pen) {
        HDC hdc = makeCanvas(size, size);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        SelectObject(hdc, red);
        SelectObject(hdc, pen);
        Pie(hdc, 5, 5, 55, 45, 55, 5, 5, 45);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                pixels.push_back(GetPixel(hdc, x, y));
            }
        }
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SelectObject(hdc, GetStockObject(BLACK_PEN));
        DeleteObject(red);
        releaseCanvas(hdc);
        return pixels;
    }

    static constexpr int size = 60;
};

TEST_F(FigureRepeatTest, TheSamePieWithAnotherPenIsOutlinedWithThatPen) {
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
    HGDIOBJ thin = GetStockObject(BLACK_PEN);
    HGDIOBJ none = GetStockObject(NULL_PEN);
    const auto thinFirst = pieWith(static_cast<HPEN>(thin));
    const auto withWide = pieWith(wide);
    const auto withNone = pieWith(static_cast<HPEN>(none));
    const auto thinAgain = pieWith(static_cast<HPEN>(thin));
    EXPECT_NE(withWide, thinFirst);
    EXPECT_NE(withNone, thinFirst);
    EXPECT_NE(withNone, withWide);
    EXPECT_EQ(thinAgain, thinFirst) << "drawn again, the pie paints as it did";
    DeleteObject(wide);
}

} // namespace
} // namespace pelmar::test
