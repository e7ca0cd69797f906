// Ellipse and Pie: the box excludes its right and bottom edges, the outline
// is the pen's, the inside the brush's, and a pie runs counter-clockwise on
// the screen between the rays through its two points, whatever the box.
#include "gdi_fixture.h"
#include "shapes.h"
#include "test_rows.h"

#include <QRect>
#include <cmath>
#include <numbers>
#include <string>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;

// The canvas is expected to start out white, so the pixel scans below treat white as "not
// painted".
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
constexpr COLORREF red = RGB(255, 0, 0);

// Multiplying an angle in degrees by this gives radians, as std::cos and std::sin need.
constexpr double degrees = std::numbers::pi / 180.0;

// A canvas with a red brush selected, for drawing one figure on.
class ShapeTest : public GdiTest {
protected:
    // The fixture is set up first because the canvas comes from it. No pen is selected here: the
    // tests that look for black rely on the black pen a new device context starts with.
    void SetUp() override {
        GdiTest::SetUp();
        hdc = makeCanvas(width, height);
        hbrRed = CreateSolidBrush(red);
        SelectObject(hdc, hbrRed);
    }
    // Stock objects go back in before the brush is deleted, since GDI does not delete an object
    // that is still selected. A test that leaves another stock pen or brush selected needs no
    // cleanup of its own.
    void TearDown() override {
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        SelectObject(hdc, GetStockObject(BLACK_PEN));
        DeleteObject(hbrRed);
        releaseCanvas(hdc);
        GdiTest::TearDown();
    }

    // The smallest rectangle holding every pixel that is not white.
    QRect paintedBounds() const {
        // A default QRect is null, and united() with a null rectangle returns the other one. The
        // first painted pixel therefore becomes the bounds by itself, and an untouched canvas
        // gives a null result, which tests check with isNull().
        QRect bounds;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (GetPixel(hdc, x, y) != white) {
                    bounds = bounds.united(QRect(x, y, 1, 1));
                }
            }
        }
        return bounds;
    }
    int countPixels(COLORREF color) const {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The comparison adds 1 or 0, so the sum is the number of exact matches.
                count += GetPixel(hdc, x, y) == color;
            }
        }
        return count;
    }

    // Except for the clipping test, the boxes drawn here fit inside 180 by 180, so nothing of
    // their figures is lost at the bitmap's edge. A larger box in a table needs a larger canvas.
    static constexpr int width = 180;
    static constexpr int height = 180;
    HDC hdc = nullptr;
    HBRUSH hbrRed = nullptr;
};

// The edges are given as GDI takes them: left and top belong to the box, right and bottom do not.
// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BoxCase {
    std::string name;
    int left, top, right, bottom;
};

class EllipseBoxTest : public ShapeTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(EllipseBoxTest, OutlineReachesLeftAndTopButNotRightAndBottomEdges) {
    const BoxCase& c = GetParam();
    EXPECT_TRUE(Ellipse(hdc, c.left, c.top, c.right, c.bottom));
    // QRect's two-point constructor takes the last pixel as inside, hence the - 1. The box 2, 3,
    // 30, 11 must paint columns 2 to 29 and rows 3 to 10.
    EXPECT_EQ(paintedBounds(), QRect(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1)));
}

TEST_P(EllipseBoxTest, IsMirrorSymmetric) {
    const BoxCase& c = GetParam();
    Ellipse(hdc, c.left, c.top, c.right, c.bottom);
    for (int y = c.top; y < c.bottom; ++y) {
        for (int x = c.left; x < c.right; ++x) {
            // The first and last columns sum to left + right - 1, so subtracting x gives its
            // mirror image. With left 2 and right 30, column 2 pairs with 29 and column 3 with 28.
            const int mirroredX = c.left + c.right - 1 - x;
            const int mirroredY = c.top + c.bottom - 1 - y;
            // ASSERT stops at the first pair that differs; the large box alone has 22400 pixels
            // that could each report a failure.
            ASSERT_EQ(GetPixel(hdc, x, y), GetPixel(hdc, mirroredX, y)) << x << "," << y;
            ASSERT_EQ(GetPixel(hdc, x, y), GetPixel(hdc, x, mirroredY)) << x << "," << y;
        }
    }
}

TEST_P(EllipseBoxTest, WithTheNullPenIsOnlyFilledAndOnePixelSmaller) {
    const BoxCase& c = GetParam();
    // The pen stays selected until TearDown puts the black one back.
    SelectObject(hdc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Ellipse(hdc, c.left, c.top, c.right, c.bottom));
    EXPECT_EQ(countPixels(black), 0);
    // One more column and row are taken off than for the outlined figure. The box 0, 0, 10, 10
    // leaves pixels 0 to 8 in both directions.
    const QRect smaller(QPoint(c.left, c.top), QPoint(c.right - 2, c.bottom - 2));
    // A box one pixel wide, such as 4 to 5, gives a last column of 3 before its first column of 4,
    // which QRect calls empty. The two by two box still has one pixel left, and that must be red.
    if (smaller.isEmpty()) {
        EXPECT_TRUE(paintedBounds().isNull()); // one pixel thin: all outline, and no pen
        return;
    }
    EXPECT_GT(countPixels(red), 0);
    const QRect bounds = paintedBounds();
    // Only containment is required, so the fill need not touch each side of the smaller box.
    EXPECT_TRUE(smaller.contains(bounds))
        << bounds.left() << "," << bounds.top() << " " << bounds.right() << "," << bounds.bottom();
}

// The sizes mix odd and even, because an even side has its centre between two pixels. Those of one
// to three pixels are where outline and inside compete for the same pixels.
INSTANTIATE_TEST_SUITE_P(
    Boxes, EllipseBoxTest,
    ::testing::Values(BoxCase{"Square", 0, 0, 10, 10}, BoxCase{"Wide", 2, 3, 30, 11},
                      BoxCase{"Tall", 5, 1, 16, 40}, BoxCase{"Large", 10, 10, 170, 150},
                      BoxCase{"ThreeByThree", 1, 1, 4, 4}, BoxCase{"TwoByTwo", 7, 7, 9, 9},
                      BoxCase{"OnePixelWide", 4, 2, 5, 9}, BoxCase{"SinglePixel", 5, 5, 6, 6}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

// The box covers columns 10 to 50 and rows 10 to 30, so its centre is the pixel (30, 20) and the
// ends of both axes are whole pixels.
TEST_F(ShapeTest, EllipseIsOutlinedWithThePenAndFilledWithTheBrush) {
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(hdc, blue);
    Ellipse(hdc, 10, 10, 51, 31);
    EXPECT_EQ(GetPixel(hdc, 10, 20), RGB(0, 0, 255)); // left end of the horizontal axis
    EXPECT_EQ(GetPixel(hdc, 50, 20), RGB(0, 0, 255)); // right end
    EXPECT_EQ(GetPixel(hdc, 30, 10), RGB(0, 0, 255)); // top
    EXPECT_EQ(GetPixel(hdc, 30, 30), RGB(0, 0, 255)); // bottom
    EXPECT_EQ(GetPixel(hdc, 30, 20), red);
    EXPECT_EQ(GetPixel(hdc, 11, 11), white); // the box's corner is outside the ellipse
    // The pen has to leave the device context before it can be deleted.
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    DeleteObject(blue);
}

TEST_F(ShapeTest, EllipseWithTheHollowBrushIsOnlyOutlined) {
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Ellipse(hdc, 0, 0, 41, 41);
    EXPECT_EQ(GetPixel(hdc, 20, 20), white);
    EXPECT_EQ(GetPixel(hdc, 0, 20), black);
    EXPECT_EQ(countPixels(red), 0);
}

// The box covers pixels 20 to 120 with its centre at 70. Column 22 is the third from the left
// edge: a pen one pixel wide would leave it red, so black there shows the pen's width.
TEST_F(ShapeTest, WidePenOutlinesAThickerRing) {
    HPEN wide = CreatePen(PS_SOLID, 5, black);
    SelectObject(hdc, wide);
    Ellipse(hdc, 20, 20, 121, 121);
    EXPECT_EQ(GetPixel(hdc, 20, 70), black);
    EXPECT_EQ(GetPixel(hdc, 22, 70), black);
    EXPECT_EQ(GetPixel(hdc, 70, 70), red);
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}

struct EmptyBoxCase {
    std::string name;
    int left, top, right, bottom;
};

// Reversed edges count as an empty box here and are not swapped into a proper one. Drawing nothing
// is still a success.
class EmptyBoxTest : public ShapeTest, public ::testing::WithParamInterface<EmptyBoxCase> {};

TEST_P(EmptyBoxTest, DrawsNothingAndSucceeds) {
    const EmptyBoxCase& c = GetParam();
    EXPECT_TRUE(Ellipse(hdc, c.left, c.top, c.right, c.bottom));
    // Both figures go onto the same canvas, so the one check of the bounds afterwards covers the
    // two of them.
    EXPECT_TRUE(Pie(hdc, c.left, c.top, c.right, c.bottom, 0, 0, 100, 100));
    EXPECT_TRUE(paintedBounds().isNull());
}

INSTANTIATE_TEST_SUITE_P(Boxes, EmptyBoxTest,
                         ::testing::Values(EmptyBoxCase{"ZeroWidth", 16, 10, 16, 20},
                                           EmptyBoxCase{"ZeroHeight", 10, 16, 20, 16},
                                           EmptyBoxCase{"Collapsed", 16, 16, 16, 16},
                                           EmptyBoxCase{"RightBeforeLeft", 20, 10, 10, 20},
                                           EmptyBoxCase{"BottomAboveTop", 10, 20, 20, 10}),
                         [](const ::testing::TestParamInfo<EmptyBoxCase>& info) {
                             return info.param.name;
                         });

// The first ellipse has its centre near (0, 0), the second near (249, 249) with a radius of about
// 150. The bitmap's last pixel is about 100 from that second centre, so it lies inside and must be
// filled although most of the figure is cut off.
TEST_F(ShapeTest, FiguresAreClippedToTheBitmap) {
    EXPECT_TRUE(Ellipse(hdc, -100, -100, 100, 100));
    EXPECT_EQ(GetPixel(hdc, 0, 0), red);
    EXPECT_TRUE(Pie(hdc, 100, 100, 400, 400, 500, 249, 500, 249)); // the whole ellipse
    EXPECT_EQ(GetPixel(hdc, width - 1, height - 1), red);
}

// Pie directions. Angles are in degrees counter-clockwise on the screen from
// 3 o'clock; a box of odd size has its centre on a pixel.
struct PieCase {
    std::string name;
    int left, top, right, bottom;
    double startDegrees;
    double endDegrees;
};

class PieDirectionTest : public ShapeTest, public ::testing::WithParamInterface<PieCase> {
protected:
    // The last pixel is right - 1, so a box from 0 to 101 has its centre at 50, and one of even
    // size has it at a half.
    double centreX() const { return (GetParam().left + GetParam().right - 1) / 2.0; }
    double centreY() const { return (GetParam().top + GetParam().bottom - 1) / 2.0; }

    // A point far out along the screen direction at angle.
    QPoint farPoint(double angle) const {
        // The y offset is subtracted because y grows downwards on the screen. At 1000 pixels out,
        // rounding to whole pixels turns the ray by less than 0.05 degrees, far below the margin
        // the tests leave.
        return QPoint(static_cast<int>(std::lround(centreX() + 1000 * std::cos(angle * degrees))),
                      static_cast<int>(std::lround(centreY() - 1000 * std::sin(angle * degrees))));
    }

    // The pixel at 60 % of the way from the centre to the ellipse along the
    // screen direction at angle.
    COLORREF colourAt(double angle) const {
        const PieCase& c = GetParam();
        const double a = (c.right - c.left - 1) / 2.0;
        const double b = (c.bottom - c.top - 1) / 2.0;
        const double cosine = std::cos(angle * degrees);
        const double sine = std::sin(angle * degrees);
        // This is the ellipse's radius in polar form, for a true screen angle and not a parametric
        // one. With half axes 80 and 30 it gives 80 at 0 degrees and 30 at 90.
        const double radius = a * b / std::hypot(b * cosine, a * sine);
        const int x = static_cast<int>(std::lround(centreX() + 0.6 * radius * cosine));
        const int y = static_cast<int>(std::lround(centreY() - 0.6 * radius * sine));
        return GetPixel(hdc, x, y);
    }

    void drawPie() const {
        const PieCase& c = GetParam();
        const QPoint start = farPoint(c.startDegrees);
        const QPoint end = farPoint(c.endDegrees);
        // ASSERT returns from this helper only, so the calling test still runs its own checks
        // after a failure.
        ASSERT_TRUE(
            Pie(hdc, c.left, c.top, c.right, c.bottom, start.x(), start.y(), end.x(), end.y()));
    }

    // The counter-clockwise sweep from the start ray to the end ray.
    double sweep() const {
        // fmod keeps the sign of its first argument, so 720 is added to keep it positive. From 300
        // to 60 gives 480 and then 120; from 120 to 30 gives 630 and then 270.
        return std::fmod(GetParam().endDegrees - GetParam().startDegrees + 720.0, 360.0);
    }
};

constexpr double margin = 5.0; // degrees on either side of a ray

TEST_P(PieDirectionTest, FillsJustInsideTheStartRayAndNotJustOutside) {
    drawPie();
    EXPECT_EQ(colourAt(GetParam().startDegrees + margin), red);
    EXPECT_EQ(colourAt(GetParam().startDegrees - margin), white);
}

TEST_P(PieDirectionTest, FillsJustInsideTheEndRayAndNotJustOutside) {
    drawPie();
    EXPECT_EQ(colourAt(GetParam().endDegrees - margin), red);
    EXPECT_EQ(colourAt(GetParam().endDegrees + margin), white);
}

TEST_P(PieDirectionTest, FillsTheCounterClockwiseSideOnly) {
    drawPie();
    EXPECT_EQ(colourAt(GetParam().startDegrees + sweep() / 2), red);
    // Half a turn on from the middle of the slice is the middle of the part left out. For 200 to
    // 170 the sweep is 330, so 5 degrees must be red and 185 white.
    EXPECT_EQ(colourAt(GetParam().startDegrees + sweep() / 2 + 180), white);
}

TEST_P(PieDirectionTest, StaysInsideTheBox) {
    drawPie();
    const PieCase& c = GetParam();
    const QRect box(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1));
    // A slice seldom touches all four sides, so its bounds need only lie within the box.
    EXPECT_TRUE(box.contains(paintedBounds()));
}

// The wide and tall boxes tell screen angles from parametric ones. If 30 degrees were taken as
// parametric in the 161 by 61 box, the slice would start at about 12 degrees on the screen and the
// check at 25 would find red.
INSTANTIATE_TEST_SUITE_P(
    Pies, PieDirectionTest,
    ::testing::Values(PieCase{"SquareQuarter", 0, 0, 101, 101, 30, 120},
                      PieCase{"SquareReversed", 0, 0, 101, 101, 120, 30},
                      PieCase{"SquareAcrossThreeOClock", 0, 0, 101, 101, 300, 60},
                      PieCase{"SquareAlmostFull", 0, 0, 101, 101, 200, 170},
                      PieCase{"SquareThinSlice", 0, 0, 101, 101, 80, 100},
                      PieCase{"WideQuarter", 0, 0, 161, 61, 30, 120},
                      PieCase{"WideLowerHalf", 0, 0, 161, 61, 190, 350},
                      PieCase{"WideAcrossThreeOClock", 0, 0, 161, 61, 300, 45},
                      PieCase{"TallQuarter", 0, 0, 61, 161, 30, 120},
                      PieCase{"TallLower", 0, 0, 61, 161, 200, 340},
                      PieCase{"OffsetBox", 20, 10, 171, 91, 60, 200}),
    [](const ::testing::TestParamInfo<PieCase>& info) { return info.param.name; });

TEST_F(ShapeTest, PieWithBothPointsOnOneRayIsTheWholeEllipse) {
    // Centre (50, 30); both points straight up, at different distances.
    EXPECT_TRUE(Pie(hdc, 0, 0, 101, 61, 50, 10, 50, -500));
    // The pixels lie on a smaller ellipse with half axes 30 and 15 inside the one with 50 and 30,
    // so they keep clear of the outline.
    for (double angle = 7.5; angle < 360; angle += 15) { // off the radius at 90
        const int x = static_cast<int>(std::lround(50 + 30 * std::cos(angle * degrees)));
        const int y = static_cast<int>(std::lround(30 - 15 * std::sin(angle * degrees)));
        EXPECT_EQ(GetPixel(hdc, x, y), red) << angle;
    }
}

TEST_F(ShapeTest, PieIsOutlinedWithThePen) {
    // A quarter from 3 o'clock to 12 o'clock: its radii run right and up.
    Pie(hdc, 0, 0, 101, 101, 200, 50, 50, -100);
    EXPECT_EQ(GetPixel(hdc, 80, 50), black);  // on the start radius
    EXPECT_EQ(GetPixel(hdc, 50, 20), black);  // on the end radius
    EXPECT_EQ(GetPixel(hdc, 100, 50), black); // where the arc meets the start radius
    // This pixel is 20 right of and 20 above the centre (50, 50), so it lies in the middle of the
    // quarter, away from its black edges.
    EXPECT_EQ(GetPixel(hdc, 70, 30), red);
}

// The arc handed to Qt: its parametric angle must land on the screen ray.
struct ArcCase {
    std::string name;
    gdi::Box box;
    // Passed on to figureRect, so the rows cover the rectangle both with and without an outline.
    bool outlined;
    QPoint through;
};

class PieArcTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(PieArcTest, ParametricStartLiesOnTheScreenRay) {
    const ArcCase& c = GetParam();
    const QRectF rect = gdi::figureRect(c.box, c.outlined);
    // Only the start is examined, so the end point is simply the pixel below it.
    const double t = gdi::pieArc(rect, c.through, c.through + QPoint(0, 1)).startDegrees * degrees;
    // The point of Qt's ellipse at parametric angle t, and the ray's
    // direction to the centre of the pixel c.through, both from the centre.
    const double px = rect.width() / 2 * std::cos(t);
    // Qt's arc angles run counter-clockwise while y grows downwards, hence the minus sign.
    const double py = -rect.height() / 2 * std::sin(t);
    const double dx = c.through.x() + 0.5 - rect.center().x();
    const double dy = c.through.y() + 0.5 - rect.center().y();
    // The cross product is zero when the two vectors are parallel. Scaling the tolerance by both
    // lengths makes it a limit on the angle between them, whatever the size of the box.
    EXPECT_NEAR(px * dy - py * dx, 0.0, 1e-9 * std::hypot(dx, dy) * std::hypot(px, py));
    // The cross product is also zero for opposite vectors, so a positive dot product is needed to
    // rule out a start half a turn off.
    EXPECT_GT(px * dx + py * dy, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Arcs, PieArcTest,
    ::testing::Values(ArcCase{"SquareDiagonal", {0, 0, 101, 101}, true, QPoint(150, -50)},
                      ArcCase{"WideDiagonal", {0, 0, 161, 61}, true, QPoint(180, -70)},
                      ArcCase{"WideWithoutOutline", {0, 0, 161, 61}, false, QPoint(180, -70)},
                      ArcCase{"TallLowerLeft", {0, 0, 61, 161}, true, QPoint(-10, 170)},
                      ArcCase{"EvenSizedBox", {0, 0, 32, 20}, true, QPoint(64, 0)},
                      ArcCase{"OffsetBox", {-40, 10, 60, 50}, true, QPoint(-100, -100)}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return info.param.name; });

TEST(PieArc, SameDirectionIsAFullTurnAndAnyOtherIsLess) {
    const QRectF rect = gdi::figureRect(gdi::Box{0, 0, 41, 21}, true); // centre pixel (20, 10)
    // From the centre the two points are at (10, -5) and (20, -10), the same direction at two
    // distances.
    EXPECT_DOUBLE_EQ(gdi::pieArc(rect, QPoint(30, 5), QPoint(40, 0)).sweepDegrees, 360.0);
    // One pixel lower, the end point lies slightly clockwise of the start, so the sweep runs
    // nearly all the way round but must not be rounded up to a full turn.
    EXPECT_LT(gdi::pieArc(rect, QPoint(30, 5), QPoint(40, 1)).sweepDegrees, 360.0);
    EXPECT_GT(gdi::pieArc(rect, QPoint(30, 5), QPoint(40, 1)).sweepDegrees, 0.0);
}

TEST(PieArc, PointAtTheCentreCountsAsThreeOClock) {
    const QRectF rect = gdi::figureRect(gdi::Box{0, 0, 41, 21}, true); // centre pixel (20, 10)
    // A point on the centre has no direction of its own. The end is straight up, where screen and
    // parametric angles agree, so the sweep is exactly 90.
    EXPECT_DOUBLE_EQ(gdi::pieArc(rect, QPoint(20, 10), QPoint(20, 0)).startDegrees, 0.0);
    EXPECT_DOUBLE_EQ(gdi::pieArc(rect, QPoint(20, 10), QPoint(20, 0)).sweepDegrees, 90.0);
}

} // namespace
} // namespace pelmar::test
