// Whole charts, pixel for pixel: the figures of a few charts drawn as the
// program draws them (a white bitmap, the outline ellipse, one pie per axis,
// the copy into the window), the window's pixels pinned by their hash. The
// charts cover every way a figure is painted: from its runs of pixels, with
// Qt, both on one bitmap, past the edges, thin, on a monochrome bitmap and
// with a wider pen; each is drawn twice, the second time on the figures
// and pixels the first one left.
#include "gdi_fixture.h"
#include "test_rows.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <string>
#include <vector>

namespace pelmar::test {
namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Draws each chart of a table into a window and compares a hash of the window's pixels with the
// one stored in its row. A ChartRow gives the size, the wedges and the way of drawing; the fixture
// makes the brushes and the pen, which both drawings of a test share. drawChart paints on a memory
// bitmap, copies it to the window and passes the window's image to hashOf. The enumerators serve
// as indexes into the fixture's brushes, so the two must keep the same order.
enum class Brush { red, yellow, green };

// One axis's pie: its box, the points on its two rays and its brush.
struct Wedge {
    // May reach past the bitmap or be empty. In every row the boxes are centred on the middle of
    // the chart: {-3, -3, 35, 35} and {11, 11, 21, 21} both have their centre at (16, 16).
    RECT box;
    // Gives only a direction, seen from the centre of the box: from (16, 16), the point (0, 64)
    // lies 16 to the left and 48 down. Its distance does not matter.
    POINT start;
    // GDI draws counterclockwise from start to end by default. Each wedge ends where the next one
    // starts, and the last ends at the first one's start, so together they go once round.
    POINT end;
    Brush brush;
};

struct ChartRow {
    std::string name;
    int width;
    int height;
    std::vector<Wedge> wedges;
    std::string sha1; // of the window's pixels, their alpha byte left out
    // Draws on a monochrome bitmap, though the window it is copied to has colours.
    bool monochrome = false;
    int penWidth = 1;
    bool readBack = false; // GetPixel between the wedges
};

// Reads the image as 32-bit pixels, row by row, so bytes that pad a row would not count. The
// result is lower-case hex, as the stored hashes must be.
std::string hashOf(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Clears the alpha byte, so images that differ only there hash alike. The value goes
            // in as it lies in memory: on a little-endian machine opaque red, 0xFFFF0000, is
            // hashed as 00 00 FF 00.
            const QRgb rgb = line[x] & 0x00FFFFFF;
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&rgb), sizeof rgb));
        }
    }
    return hash.result().toHex().toStdString();
}

class ChartPixelsTest : public GdiTest, public ::testing::WithParamInterface<ChartRow> {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        // In the order of the Brush enumerators: red, yellow, green.
        brushes_ = {CreateSolidBrush(RGB(255, 0, 0)), CreateSolidBrush(RGB(255, 255, 0)),
                    CreateSolidBrush(RGB(0, 255, 0))};
        pen_ = CreatePen(PS_SOLID, GetParam().penWidth, RGB(0, 0, 0));
    }
    void TearDown() override {
        for (HBRUSH brush : brushes_) {
            DeleteObject(brush);
        }
        DeleteObject(pen_);
        GdiTest::TearDown();
    }

    // The chart of the row drawn into the window; the hash of its pixels.
    std::string drawChart() {
        // Each call makes a window, a memory DC and a bitmap anew, while the brushes and the pen
        // stay the same. All of them must be out of the DC by the end, because TearDown deletes
        // them.
        const ChartRow& row = GetParam();
        WindowSurface& surface = makeWindow(row.width, row.height);
        HDC hdcWindow = GetDC(window);
        HDC hdcMem = CreateCompatibleDC(hdcWindow);
        // hdcMem is still fresh here and holds its default monochrome bitmap, so a bitmap
        // compatible with it is monochrome too.
        HBITMAP chart =
            CreateCompatibleBitmap(row.monochrome ? hdcMem : hdcWindow, row.width, row.height);
        HGDIOBJ oldBitmap = SelectObject(hdcMem, chart);
        HGDIOBJ oldPen = SelectObject(hdcMem, pen_);
        // A new colour bitmap has undefined content and the ellipse leaves the corners alone, so
        // without this fill the hash could change from run to run.
        EXPECT_TRUE(PatBlt(hdcMem, 0, 0, row.width, row.height, WHITENESS));
        EXPECT_TRUE(Ellipse(hdcMem, 0, 0, row.width, row.height));
        // The order of the wedges counts: where two meet or overlap, the later one paints over the
        // earlier.
        for (const Wedge& w : row.wedges) {
            // A Brush without an entry in brushes_ makes at() throw instead of reading past the
            // end.
            SelectObject(hdcMem, brushes_.at(static_cast<std::size_t>(w.brush)));
            EXPECT_TRUE(Pie(hdcMem, w.box.left, w.box.top, w.box.right, w.box.bottom, w.start.x,
                            w.start.y, w.end.x, w.end.y));
            // Reads the chart while it is half painted, at a point that is always on the bitmap,
            // for example (150, 100) of 300 x 200. The hash must come out the same despite the
            // reading.
            if (row.readBack) {
                EXPECT_NE(GetPixel(hdcMem, row.width / 2, row.height / 2), CLR_INVALID);
            }
        }
        EXPECT_TRUE(BitBlt(hdcWindow, 0, 0, row.width, row.height, hdcMem, 0, 0, SRCCOPY));
        // Puts stock or former objects back, so that the DC holds none of the test's own when the
        // bitmap, and later the brushes and pen, are deleted.
        SelectObject(hdcMem, GetStockObject(WHITE_BRUSH));
        SelectObject(hdcMem, oldPen);
        SelectObject(hdcMem, oldBitmap);
        DeleteDC(hdcMem);
        ReleaseDC(window, hdcWindow);
        DeleteObject(chart);
        // Hashed after the chart bitmap is deleted, so the window's pixels have to outlive the
        // bitmap they were copied from.
        return hashOf(surface.image);
    }

private:
    std::vector<HBRUSH> brushes_;
    HPEN pen_ = nullptr;
};

// The same hash is asked of both drawings, so nothing left over from the first may show in the
// second.
TEST_P(ChartPixelsTest, DrawsThePinnedPixels) {
    EXPECT_EQ(drawChart(), GetParam().sha1);
    EXPECT_EQ(drawChart(), GetParam().sha1) << "drawn again";
}

constexpr Brush red = Brush::red;
constexpr Brush yellow = Brush::yellow;
constexpr Brush green = Brush::green;

// The rows are filled by position, so a row that sets readBack must also spell out monochrome and
// penWidth before it. A hash belongs to the numbers of its row. In the second row the box {-16,
// -16, 48, 48} sticks out 16 pixels on every side of the 32 x 32 bitmap, and {16, 16, 16, 16} has
// no area, yet Pie must still report success for it.
std::vector<ChartRow> chartRows() {
    return {
        ChartRow{"TheIcon",
                 32,
                 32,
                 {
                     Wedge{{-3, -3, 35, 35}, {0, 64}, {55, 31}, green},
                     Wedge{{2, 2, 30, 30}, {55, 31}, {55, -32}, green},
                     Wedge{{0, 0, 32, 32}, {55, -32}, {0, -64}, green},
                     Wedge{{8, 8, 24, 24}, {0, -64}, {-55, -31}, yellow},
                     Wedge{{11, 11, 21, 21}, {-55, -31}, {-55, 32}, red},
                     Wedge{{3, 3, 29, 29}, {-55, 32}, {0, 64}, green},
                 },
                 "945dbfc4d811d002ea530be4214142ba143a625d"},
        ChartRow{"TheIconWithWedgesPastItsEdgesAndAnEmptyOne",
                 32,
                 32,
                 {
                     Wedge{{-16, -16, 48, 48}, {0, 64}, {50, 39}, green},
                     Wedge{{-16, -16, 48, 48}, {50, 39}, {62, -14}, green},
                     Wedge{{16, 16, 16, 16}, {62, -14}, {27, -57}, red},
                     Wedge{{-8, -8, 40, 40}, {27, -57}, {-27, -57}, green},
                     Wedge{{14, 14, 18, 18}, {-27, -57}, {-62, -14}, red},
                     Wedge{{6, 6, 26, 26}, {-62, -14}, {-50, 39}, yellow},
                     Wedge{{-16, -16, 48, 48}, {-50, 39}, {0, 64}, green},
                 },
                 "25274419f32c24be87c04ecdeeda847987a16343"},
        ChartRow{"TheIconAtTwiceTheScale",
                 64,
                 64,
                 {
                     Wedge{{7, 7, 57, 57}, {0, 128}, {90, 90}, green},
                     Wedge{{19, 19, 45, 45}, {90, 90}, {128, 0}, yellow},
                     Wedge{{0, 0, 64, 64}, {128, 0}, {90, -90}, green},
                     Wedge{{26, 26, 38, 38}, {90, -90}, {0, -128}, red},
                     Wedge{{-28, -28, 92, 92}, {0, -128}, {-90, -90}, green},
                     Wedge{{30, 30, 34, 34}, {-90, -90}, {-128, 0}, red},
                     Wedge{{13, 13, 51, 51}, {-128, 0}, {-90, 90}, yellow},
                     Wedge{{2, 2, 62, 62}, {-90, 90}, {0, 128}, green},
                 },
                 "b70f1870ee69ac1c8a4c614b01ea47487d3581e1"},
        ChartRow{"ARestoredWindowFromRunsAndFromQtReadBetween",
                 300,
                 200,
                 {
                     Wedge{{105, 70, 195, 130}, {0, 400}, {519, 199}, red},
                     Wedge{{-15, -10, 315, 210}, {519, 199}, {519, -200}, green},
                     Wedge{{60, 40, 240, 160}, {519, -200}, {0, -400}, yellow},
                     Wedge{{112, 75, 188, 125}, {0, -400}, {-519, -199}, red},
                     Wedge{{15, 10, 285, 190}, {-519, -199}, {-519, 200}, green},
                     Wedge{{127, 85, 173, 115}, {-519, 200}, {0, 400}, red},
                 },
                 "0761cb2beb55d7e413e22512588ca2958d2b8ac0",
                 false,
                 1,
                 true},
        ChartRow{"ALargeWindow",
                 1024,
                 768,
                 {
                     Wedge{{0, 0, 1024, 768}, {0, 1536}, {1773, 767}, green},
                     Wedge{{256, 192, 768, 576}, {1773, 767}, {1773, -768}, yellow},
                     Wedge{{102, 77, 922, 691}, {1773, -768}, {0, -1536}, green},
                     Wedge{{410, 307, 614, 461}, {0, -1536}, {-1773, -767}, red},
                     Wedge{{-204, -153, 1228, 921}, {-1773, -767}, {-1773, 768}, green},
                     Wedge{{154, 115, 870, 653}, {-1773, 768}, {0, 1536}, yellow},
                 },
                 "023f08d72fc2b2c9e8db4910dd88df6141f0385f"},
        ChartRow{"OnAMonochromeBitmap",
                 48,
                 40,
                 {
                     Wedge{{0, 0, 48, 40}, {0, 80}, {91, 24}, green},
                     Wedge{{12, 10, 36, 30}, {91, 24}, {56, -64}, yellow},
                     Wedge{{17, 14, 31, 26}, {56, -64}, {-56, -64}, red},
                     Wedge{{-7, -6, 55, 46}, {-56, -64}, {-91, 24}, green},
                     Wedge{{5, 4, 43, 36}, {-91, 24}, {0, 80}, green},
                 },
                 "62ff918b956b8ef6a16629677c3f05850974a80e",
                 true},
        ChartRow{"OnePixelWide",
                 1,
                 40,
                 {
                     Wedge{{0, 0, 1, 40}, {0, 80}, {1, 24}, green},
                     Wedge{{0, 10, 1, 30}, {1, 24}, {1, -64}, yellow},
                     Wedge{{0, 14, 1, 26}, {1, -64}, {-1, -64}, red},
                     Wedge{{0, -6, 1, 46}, {-1, -64}, {-1, 24}, green},
                     Wedge{{0, 4, 1, 36}, {-1, 24}, {0, 80}, green},
                 },
                 "9797edf8d0eed36b1cf92547816051c8af4e45ee"},
        ChartRow{"WithAWiderPen",
                 100,
                 100,
                 {
                     Wedge{{5, 5, 95, 95}, {0, 200}, {190, 61}, green},
                     Wedge{{20, 20, 80, 80}, {190, 61}, {117, -161}, yellow},
                     Wedge{{35, 35, 65, 65}, {117, -161}, {-117, -161}, red},
                     Wedge{{-10, -10, 110, 110}, {-117, -161}, {-190, 61}, green},
                     Wedge{{0, 0, 100, 100}, {-190, 61}, {0, 200}, green},
                 },
                 "502545eeb3adfb3bb2f675b9d3902283bc18a460",
                 false,
                 3},
    };
}

// ValuesIn copies the rows, so the vector returned by chartRows need not outlive the call.
INSTANTIATE_TEST_SUITE_P(Charts, ChartPixelsTest, ::testing::ValuesIn(chartRows()), RowName{});

} // namespace
} // namespace pelmar::test
