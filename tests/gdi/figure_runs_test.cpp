// Small figures on a bitmap are painted from the runs of pixels their paths
// cover: the result is, pixel for pixel, what Qt's fill of the same paths
// paints on the same image, wherever the figure lies on or off it. Figures
// beyond the runs' extent, or further off the left or top than they reach
// right or down, keep no runs and are painted with Qt; so is a figure
// reaching further beyond the image than the image is wide or high.
#include "gdi_fixture.h"
#include "image_difference.h"
#include "object_table.h"
#include "raster.h"
#include "shapes.h"
#include "test_rows.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

using gdi::Box;
using gdi::FigureKey;
using gdi::FigurePaths;

constexpr COLORREF brushColour = RGB(250, 230, 20); // white on a monochrome bitmap
constexpr COLORREF penColour = RGB(20, 40, 200);    // black on a monochrome bitmap

struct RunsRow {
    std::string name;
    FigureKey::Kind kind = FigureKey::Kind::ellipse;
    Box box;
    QPoint start; // a pie's
    QPoint end;
    int penWidth = 1; // 0 for the null pen
    bool filled = true;
    int imageSide = 32;
    bool monochrome = false;
    bool fromRuns = true; // whether the figure keeps runs
};

RunsRow ellipse(const std::string& name, Box box) {
    RunsRow row;
    row.name = "Ellipse" + name;
    row.box = box;
    return row;
}

RunsRow pie(const std::string& name, Box box, QPoint start, QPoint end) {
    RunsRow row = ellipse(name, box);
    row.name = "Pie" + name;
    row.kind = FigureKey::Kind::pie;
    row.start = start;
    row.end = end;
    return row;
}

RunsRow withPen(RunsRow row, int width) {
    row.penWidth = width;
    return row;
}

RunsRow hollow(RunsRow row) {
    row.filled = false;
    return row;
}

RunsRow onImage(RunsRow row, int side) {
    row.imageSide = side;
    return row;
}

RunsRow monochrome(RunsRow row) {
    row.monochrome = true;
    return row;
}

RunsRow withQt(RunsRow row) {
    row.fromRuns = false;
    return row;
}

// A point far out from the centre of box along the screen direction at
// degrees, counter-clockwise from 3 o'clock.
QPoint farPoint(const Box& box, double degrees) {
    const double angle = degrees * std::numbers::pi / 180.0;
    const double x = (box.left + box.right) / 2.0 + 100.0 * std::cos(angle);
    const double y = (box.top + box.bottom) / 2.0 - 100.0 * std::sin(angle);
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

RunsRow pieBetween(const std::string& name, Box box, double fromDegrees, double toDegrees) {
    return pie(name, box, farPoint(box, fromDegrees), farPoint(box, toDegrees));
}

std::vector<RunsRow> runsRows() {
    const Box odd{2, 2, 29, 29};  // 27 x 27: its centre is a pixel's
    const Box even{1, 1, 31, 31}; // 30 x 30: its centre is a pixel corner
    const Box wide{0, 6, 32, 25};
    std::vector<RunsRow> rows{
        ellipse("TheIcon", {0, 0, 32, 32}),
        ellipse("OddSquare", {3, 4, 18, 19}),
        ellipse("EvenSquare", {2, 2, 18, 18}),
        ellipse("OddWide", {1, 5, 30, 14}),
        ellipse("EvenTall", {6, 1, 16, 31}),
        ellipse("TwoWide", {10, 3, 12, 25}),
        ellipse("ThreeHigh", {2, 10, 29, 13}),
        ellipse("TwoByTwo", {5, 5, 7, 7}),
        ellipse("AtTheOrigin", {0, 0, 9, 7}),
        withPen(ellipse("PenTwo", {0, 0, 32, 32}), 2),
        withPen(ellipse("PenTwoOdd", {3, 3, 20, 17}), 2),
        withPen(ellipse("PenTwoTwoWide", {4, 2, 6, 20}), 2),
        withPen(ellipse("NoPen", {0, 0, 32, 32}), 0),
        withPen(ellipse("NoPenOdd", {4, 2, 21, 27}), 0),
        withPen(ellipse("NoPenThreeWide", {4, 2, 7, 20}), 0),
        hollow(ellipse("Hollow", {0, 0, 32, 32})),
        hollow(withPen(ellipse("HollowPenTwo", {1, 2, 30, 27}), 2)),
        ellipse("OffTheRight", {20, 4, 45, 28}),
        ellipse("OffTheBottom", {4, 20, 28, 47}),
        ellipse("OffTheCorner", {16, 16, 48, 48}),
        withPen(ellipse("OffTheCornerPenTwo", {17, 15, 49, 47}), 2),
        ellipse("OffTheLeft", {-10, 4, 15, 28}),
        ellipse("OffTheTop", {4, -12, 28, 14}),
        withPen(ellipse("OffTheTopLeftPenTwo", {-9, -7, 20, 22}), 2),
        ellipse("WhollyOffTheLeft", {-40, 4, -10, 28}),
        withQt(ellipse("TooFarOffTheLeft", {-70, 4, 20, 28})),
        withQt(ellipse("TooFarOffTheTop", {4, -70, 28, 20})),
        onImage(ellipse("TheWindow64", {0, 0, 64, 64}), 64),
        onImage(ellipse("OddOn64", {5, 9, 50, 38}), 64),
        onImage(ellipse("OffTheRight64", {40, 10, 91, 50}), 64),
        onImage(withPen(ellipse("OffTheBottom64", {10, 41, 50, 80}), 2), 64),
        onImage(withPen(ellipse("OffTheCorner64NoPen", {33, 30, 100, 90}), 0), 64),
        onImage(ellipse("OffTheLeft64", {-20, 10, 30, 50}), 64),
        onImage(ellipse("OffTheTop64", {10, -18, 50, 20}), 64),
        onImage(withQt(ellipse("FurtherOffTheTopThanHigh64", {10, -30, 50, 20})), 64),
        // Kept, but painted by Qt: on a 32 x 32 image it reaches further
        // right than the image is wide.
        ellipse("FurtherOffTheRightThanWide", {4, 4, 100, 28}),
        monochrome(ellipse("Monochrome", {0, 0, 32, 32})),
        monochrome(withPen(ellipse("MonochromePenTwo", {3, 1, 26, 30}), 2)),
        monochrome(ellipse("MonochromeOffTheCorner", {12, 14, 40, 41})),
        monochrome(onImage(hollow(ellipse("MonochromeHollow64", {2, 3, 60, 50})), 64)),
        onImage(ellipse("WithinTheExtent", {0, 0, 250, 250}), 256),
        onImage(withQt(ellipse("JustBeyondTheExtent", {0, 0, 258, 200})), 256),
        onImage(withQt(ellipse("JustBeyondTheExtentBelow", {3, 10, 200, 258})), 256),
        pieBetween("FullTurnOdd", odd, 90, 90),
        pieBetween("FullTurnEven", even, 0, 0),
        pieBetween("AlmostFull", odd, 100, 80),
        pieBetween("ThinSlice", even, 80, 100),
        pieBetween("HalfAcrossThreeOClock", wide, 270, 90),
        pie("CentreAsStart", odd, QPoint(15, 15), QPoint(15, 0)),
        withPen(pieBetween("PenTwo", odd, 30, 200), 2),
        withPen(pieBetween("PenTwoEven", even, 300, 20), 2),
        withPen(pieBetween("NoPen", odd, 30, 200), 0),
        withPen(pieBetween("NoPenEven", even, 135, 10), 0),
        hollow(pieBetween("Hollow", even, 45, 250)),
        pieBetween("ThreeWide", {10, 2, 13, 30}, 0, 180),
        pieBetween("TwoHigh", {1, 9, 31, 11}, 90, 270),
        pieBetween("OffTheRight", {18, 3, 47, 29}, 200, 100),
        pieBetween("OffTheBottom", {3, 18, 29, 47}, 10, 280),
        pieBetween("OffTheLeft", {-16, 3, 14, 29}, 300, 120),
        pieBetween("OffTheTop", {3, -16, 29, 14}, 200, 30),
        // A wedge at twice the circle, as the icon's chart draws a reading
        // far above its reference: past every edge.
        pieBetween("PastEveryEdge", {-16, -16, 48, 48}, 100, 40),
        pieBetween("PastEveryEdgeFromTheTopLeft", {-16, -16, 48, 48}, 100, 170),
        onImage(pieBetween("Wedge64", {0, 0, 64, 64}, 90, 30), 64),
        onImage(pieBetween("OffTheCorner64", {30, 34, 99, 95}, 170, 100), 64),
        onImage(pieBetween("OffTheLeftAndTop64", {-5, -7, 40, 44}, 0, 90), 64),
        monochrome(pieBetween("Monochrome", odd, 60, 300)),
        monochrome(
            onImage(withPen(pieBetween("MonochromePenTwo64", {4, 2, 60, 63}, 300, 200), 2), 64)),
        onImage(pieBetween("WithinTheExtent", {0, 0, 251, 240}, 45, 190), 256),
        onImage(withQt(pieBetween("JustBeyondTheExtent", {100, 100, 259, 240}, 300, 60)), 256),
    };
    // A pie of every octant, on a box centred on a pixel and on one centred
    // on a corner, so that each ray runs through each kind of pixel edge.
    for (int octant = 0; octant < 8; ++octant) {
        const double from = octant * 45.0 + 10.0;
        const std::string name = "Octant" + std::to_string(octant);
        rows.push_back(pieBetween(name + "Odd", odd, from, from + 35.0));
        rows.push_back(pieBetween(name + "Even", even, from, from + 35.0));
        rows.push_back(withPen(
            pieBetween(name + "FromItsStart", odd, octant * 45.0, octant * 45.0 + 45.0), 2));
    }
    return rows;
}

// Every pixel its own colour (black or white on a monochrome bitmap), so that
// a pixel written that should not have been is seen.
void paintBackground(QImage& image, bool blackAndWhite) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = blackAndWhite
                                    ? ((x * 3 + y) % 5 < 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                                    : qRgb(x * 5 % 256, y * 7 % 256, (x ^ y) % 256);
            image.setPixel(x, y, colour);
        }
    }
}

class FigureRunsTest : public GdiTest, public ::testing::WithParamInterface<RunsRow> {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        const RunsRow& row = GetParam();
        makeWindow(1, 1);
        HDC hdcWindow = GetDC(window);
        hdc_ = CreateCompatibleDC(hdcWindow);
        // A bitmap compatible with a fresh memory DC is monochrome.
        bitmap_ =
            CreateCompatibleBitmap(row.monochrome ? hdc_ : hdcWindow, row.imageSide, row.imageSide);
        ReleaseDC(window, hdcWindow);
        oldBitmap_ = SelectObject(hdc_, bitmap_);
        brush_ = CreateSolidBrush(brushColour);
        pen_ = CreatePen(PS_SOLID, row.penWidth, penColour);
        SelectObject(hdc_, row.filled ? brush_ : GetStockObject(NULL_BRUSH));
        SelectObject(hdc_, row.penWidth > 0 ? pen_ : GetStockObject(NULL_PEN));
    }
    void TearDown() override {
        SelectObject(hdc_, oldBitmap_);
        DeleteDC(hdc_);
        for (HGDIOBJ object : {HGDIOBJ(bitmap_), HGDIOBJ(brush_), HGDIOBJ(pen_)}) {
            DeleteObject(object);
        }
        GdiTest::TearDown();
    }

    QImage& pixels() const {
        return gdi::ObjectTable::instance().find<gdi::Bitmap>(gdi::toId(bitmap_))->image;
    }

    // The figure through the API.
    void draw() const {
        const RunsRow& row = GetParam();
        const Box& b = row.box;
        if (row.kind == FigureKey::Kind::pie) {
            ASSERT_TRUE(Pie(hdc_, b.left, b.top, b.right, b.bottom, row.start.x(), row.start.y(),
                            row.end.x(), row.end.y()));
        } else {
            ASSERT_TRUE(Ellipse(hdc_, b.left, b.top, b.right, b.bottom));
        }
    }

    // The paths the figure was drawn with, from the cache.
    static const FigurePaths& cachedPaths() {
        const RunsRow& row = GetParam();
        FigureKey key{row.kind, row.box, {}, {}, {}};
        if (row.kind == FigureKey::Kind::pie) {
            key.start = row.start;
            key.end = row.end;
        }
        if (row.penWidth > 0) {
            key.penWidth = row.penWidth;
        }
        return gdi::figureCache().paths(key, [] {
            ADD_FAILURE() << "the figure drawn is not in the cache";
            return FigurePaths{};
        });
    }

    // How the layer paints the figure on this bitmap.
    static gdi::Paint paint() {
        const RunsRow& row = GetParam();
        const auto colour = [&row](COLORREF c) {
            const QRgb rgb = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            return row.monochrome ? gdi::nearestMonochrome(rgb) : rgb;
        };
        gdi::Paint paint;
        if (row.filled) {
            paint.fill = colour(brushColour);
        }
        if (row.penWidth > 0) {
            paint.outline = colour(penColour);
            paint.penWidth = row.penWidth;
        }
        return paint;
    }

    HDC hdc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HBRUSH brush_ = nullptr;
    HPEN pen_ = nullptr;
};

TEST_P(FigureRunsTest, PaintsExactlyWhatQtPaintsWithTheSamePaths) {
    paintBackground(pixels(), GetParam().monochrome);
    QImage expected = pixels().copy();
    draw();
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, false);
        gdi::paintFigure(painter, cachedPaths(), paint());
    }
    const std::optional<std::string> difference = firstDifference(pixels(), expected);
    EXPECT_FALSE(difference) << *difference;
}

TEST_P(FigureRunsTest, KeepsRunsOnlyForASmallFigureFromTheOrigin) {
    draw();
    const FigurePaths& paths = cachedPaths();
    // The runs a figure gets when first made (another test may have drawn
    // it before on this size, and it may have runs for that size since).
    const std::optional<gdi::FigureRuns> runs = gdi::figureRuns(paths);
    EXPECT_EQ(runs.has_value(), GetParam().fromRuns);
    const Box& box = GetParam().box;
    if (runs && box.right > 0 && box.bottom > 0) {
        EXPECT_FALSE(runs->inside.empty() && runs->outline.empty());
        EXPECT_EQ(runs->outline.empty(), GetParam().penWidth == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureRunsTest, ::testing::ValuesIn(runsRows()), RowName{});

// Runs are used on an image only while the figure reaches no further beyond
// it than the image's own size, the distance beyond which Qt cuts a path to
// the image before filling it.
struct FitRow {
    const char* name;
    QRectF bounds;
    bool fits;
};

class RunsFitTest : public ::testing::TestWithParam<FitRow> {};

TEST_P(RunsFitTest, OnA32By32Image) {
    const gdi::FigureRuns runs{{}, {}, GetParam().bounds, {}};
    EXPECT_EQ(runs.fit(QSize(32, 32)), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(Bounds, RunsFitTest,
                         ::testing::Values(FitRow{"Inside", QRectF(0, 0, 31, 31), true},
                                           FitRow{"TwiceTheCircle", QRectF(-16, -16, 63, 63), true},
                                           FitRow{"AsFarLeftAsWide", QRectF(-32, 0, 40, 10), true},
                                           FitRow{"FurtherLeft", QRectF(-32.5, 0, 40, 10), false},
                                           FitRow{"FurtherUp", QRectF(0, -33, 10, 40), false},
                                           FitRow{"AsFarRightAsWide", QRectF(10, 10, 54, 10), true},
                                           FitRow{"FurtherRight", QRectF(10, 10, 54.5, 10), false},
                                           FitRow{"FurtherDown", QRectF(0, 10, 10, 55), false}),
                         RowName{});

// Figures painted with Qt and figures painted from runs, in turn and
// overlapping on one bitmap, land in the order they were drawn, as if Qt had
// painted them all.
TEST_F(GdiTest, FiguresFromRunsAndFromQtTakeTurnsInOrder) {
    HDC hdc = makeCanvas(32, 32);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    QImage expected(32, 32, QImage::Format_RGB32);
    expected.fill(Qt::white);
    const auto drawEllipse = [&](HBRUSH brush, QRgb colour, Box box) {
        SelectObject(hdc, brush);
        ASSERT_TRUE(Ellipse(hdc, box.left, box.top, box.right, box.bottom));
        const gdi::Paint paint{colour, qRgb(0, 0, 0), 1};
        QPainter painter(&expected);
        gdi::paintFigure(
            painter, gdi::figurePaths(gdi::ellipsePath(gdi::figureRect(box, true)), paint), paint);
    };
    drawEllipse(red, qRgb(255, 0, 0), Box{-8, -8, 300, 40}); // with Qt: beyond the extent
    drawEllipse(green, qRgb(0, 255, 0), Box{4, 4, 28, 28});  // from runs, over it
    drawEllipse(red, qRgb(255, 0, 0), Box{-6, -6, 16, 270}); // with Qt, over that one's corner
    drawEllipse(green, qRgb(0, 255, 0), Box{22, 2, 31, 11}); // and from runs beside it
    QImage actual(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const COLORREF c = GetPixel(hdc, x, y);
            actual.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    const std::optional<std::string> difference = firstDifference(actual, expected);
    EXPECT_FALSE(difference) << *difference;
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(green);
    releaseCanvas(hdc);
}

} // namespace
} // namespace pelmar::test
