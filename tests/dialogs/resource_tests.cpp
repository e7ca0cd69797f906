// The program's resources: the two templates exactly as designed, the icon,
// the name lookup, and the files installed for the desktop.
#include "dialog_driver.h"
#include "dialogs.h"
#include "resource_lookup.h"

#include <resource.h>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// The styles shared by the controls of both templates. The item test compares whole style words,
// so each row adds to this exactly the bits its control has.
constexpr DWORD shown = WS_CHILD | WS_VISIBLE;

// Searches the table directly with an exact, case-sensitive comparison. It stays independent of
// pelmar::findResource, so the lookup tests can use it as their reference. Gives null when no
// entry has both the type and the name.
const RESOURCEENTRY* entry(WORD type, const char* name) {
    for (INT i = 0; i < ResourceCount; ++i) {
        if (ResourceTable[i].type == type && std::strcmp(ResourceTable[i].lpszName, name) == 0)
            return &ResourceTable[i];
    }
    return nullptr;
}

const DIALOGTEMPLATE& dialogTemplate(const char* name) {
    const RESOURCEENTRY* found = entry(RT_DIALOG, name);
    // Throwing makes the test fail with the missing name in the message, where using the null
    // entry would crash the whole test program.
    if (found == nullptr)
        throw std::runtime_error(std::string("no dialog ") + name);
    return *static_cast<const DIALOGTEMPLATE*>(found->lpData);
}

// What a template's header must hold: caption, position, size and the number of its controls.
struct HeaderRow {
    const char* name;
    const char* resource;
    const char* caption;
    INT x, y, cx, cy;
    INT items;
};

class TemplateHeaderTest : public testing::TestWithParam<HeaderRow> {};

TEST_P(TemplateHeaderTest, IsAsDesigned) {
    const HeaderRow& row = GetParam();
    const DIALOGTEMPLATE& t = dialogTemplate(row.resource);
    // Compares the whole style word, so an added WS_SYSMENU, or any other extra bit, fails as
    // well.
    EXPECT_EQ(t.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION)) << "no system menu";
    EXPECT_STREQ(t.lpszCaption, row.caption);
    EXPECT_EQ(t.x, row.x);
    EXPECT_EQ(t.y, row.y);
    EXPECT_EQ(t.cx, row.cx);
    EXPECT_EQ(t.cy, row.cy);
    EXPECT_EQ(t.cItems, row.items);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TemplateHeaderTest,
    testing::Values(HeaderRow{"setup", "SETUP", "Pelmar Setup", 9, 27, 226, 101, 15},
                    HeaderRow{"about", "ABOUTBOX", "About Pelmar", 20, 15, 148, 79, 5}),
    RowName());

// One control of a template, found by its position in the item array. The order matters: it is the
// tab order, and a label's mnemonic leads to the field that follows it.
struct ItemRow {
    const char* name;
    const char* resource;
    INT index;
    const char* cls;
    INT id;
    const char* text;
    INT x, y, cx, cy;
    DWORD style;
};

class TemplateItemTest : public testing::TestWithParam<ItemRow> {};

TEST_P(TemplateItemTest, IsAsDesigned) {
    const ItemRow& row = GetParam();
    const DIALOGTEMPLATE& t = dialogTemplate(row.resource);
    // Must be an ASSERT: with a template that has too few items, going on would read past the end
    // of lpItems.
    ASSERT_LT(row.index, t.cItems);
    const DIALOGITEM& item = t.lpItems[row.index];
    // Window class names are compared without regard to case, while the text has to match exactly,
    // including the & that marks the mnemonic.
    EXPECT_STRCASEEQ(item.lpszClass, row.cls);
    EXPECT_EQ(item.id, row.id);
    EXPECT_STREQ(item.lpszText, row.text);
    EXPECT_EQ(item.x, row.x);
    EXPECT_EQ(item.y, row.y);
    EXPECT_EQ(item.cx, row.cx);
    EXPECT_EQ(item.cy, row.cy);
    EXPECT_EQ(item.style, row.style);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Setup, TemplateItemTest, testing::Values(
    ItemRow{"s01_memory_label", "SETUP", 0, "static", -1, "Max. &Memory:", 8, 5, 51, 9, shown | SS_LEFT},
    ItemRow{"s02_memory_field", "SETUP", 1, "edit", ID_MAXMEM, "", 60, 3, 32, 12, shown | WS_BORDER | WS_TABSTOP | ES_LEFT},
    ItemRow{"s03_memory_unit", "SETUP", 2, "static", -1, "kByte", 96, 5, 28, 9, shown | SS_LEFT},
    ItemRow{"s04_block_label", "SETUP", 3, "static", -1, "&Largest Block:", 123, 5, 51, 8, shown | SS_LEFT},
    ItemRow{"s05_block_field", "SETUP", 4, "edit", ID_LARGESTBLOCK, "", 171, 3, 32, 12, shown | WS_BORDER | WS_TABSTOP},
    ItemRow{"s06_block_unit", "SETUP", 5, "static", -1, "kByte", 206, 5, 20, 8, shown | SS_LEFT},
    ItemRow{"s07_time_label", "SETUP", 6, "static", -1, "Sample &Time:", 8, 19, 49, 8, shown | SS_LEFT},
    ItemRow{"s08_time_field", "SETUP", 7, "edit", ID_SAMPLETIME, "", 60, 18, 32, 12, shown | WS_BORDER | WS_TABSTOP},
    ItemRow{"s09_time_unit", "SETUP", 8, "static", -1, "ms", 96, 19, 16, 8, shown | SS_LEFT},
    ItemRow{"s10_drives_label", "SETUP", 9, "static", -1, "&Hard Drives:", 8, 33, 42, 9, shown | SS_LEFT},
    ItemRow{"s11_drives_field", "SETUP", 10, "edit", ID_HARDDRIVES, "", 60, 32, 32, 12, shown | WS_BORDER | WS_TABSTOP},
    ItemRow{"s12_tasks_label", "SETUP", 11, "static", -1, "Max. T&asks:", 8, 47, 43, 8, shown | SS_LEFT},
    ItemRow{"s13_tasks_field", "SETUP", 12, "edit", ID_MAXTASKS, "", 60, 45, 32, 12, shown | WS_BORDER | WS_TABSTOP},
    ItemRow{"s14_ok", "SETUP", 13, "button", IDOK, "OK", 8, 80, 24, 14, shown | BS_DEFPUSHBUTTON | WS_TABSTOP},
    ItemRow{"s15_cancel", "SETUP", 14, "button", IDCANCEL, "Cancel", 180, 80, 38, 14, shown | BS_PUSHBUTTON | WS_TABSTOP}),
    RowName());

// The last row is a static control with SS_ICON, whose text is not displayed but names the icon
// resource to draw.
INSTANTIATE_TEST_SUITE_P(About, TemplateItemTest, testing::Values(
    ItemRow{"a1_name", "ABOUTBOX", 0, "static", -1, "Pelmar Graph", 2, 8, 144, 8, shown | SS_CENTER | WS_GROUP},
    ItemRow{"a2_version", "ABOUTBOX", 1, "static", -1, "Version 1.0 beta", 2, 19, 144, 8, shown | SS_CENTER | WS_GROUP},
    ItemRow{"a3_ok", "ABOUTBOX", 2, "button", IDOK, "OK", 56, 59, 32, 14, shown | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    ItemRow{"a4_credit", "ABOUTBOX", 3, "static", -1, "Written for Linux desktops, 2026", 0, 32, 148, 8, shown | SS_CENTER},
    ItemRow{"a5_icon", "ABOUTBOX", 4, "static", ID_ICON, ICON_PELMAR, 11, 9, 16, 16, shown | SS_ICON}),
    RowName());
// clang-format on

// ---------------------------------------------------------------------------
// Lookup by name

struct LookupRow {
    // One question to findResource, and the table entry it should lead to.
    const char* name;
    WORD type;
    LPCSTR asked;
    const char* found; // the table's name, or null
};

class LookupTest : public testing::TestWithParam<LookupRow> {};

// The expected value is the address of the entry's own data, so the lookup has to return the
// table's object and not merely an equal one. Besides other spellings, the rows ask with a null
// name and with MAKEINTRESOURCE(1), a small integer in place of a pointer, which must give null
// without being read as a string.
TEST_P(LookupTest, FindsNamesWithoutRegardToCase) {
    const LookupRow& row = GetParam();
    const void* expected = row.found ? entry(row.type, row.found)->lpData : nullptr;
    EXPECT_EQ(pelmar::findResource(row.type, row.asked), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, LookupTest, testing::Values(
    LookupRow{"setup_as_the_program_asks", RT_DIALOG, "Setup", "SETUP"},
    LookupRow{"about_as_the_program_asks", RT_DIALOG, "AboutBox", "ABOUTBOX"},
    LookupRow{"lower_case", RT_DIALOG, "aboutbox", "ABOUTBOX"},
    LookupRow{"icon_as_the_template_names_it", RT_ICON, "PelmarIcon", "PELMARICON"},
    LookupRow{"unknown", RT_DIALOG, "Options", nullptr},
    LookupRow{"longer_name", RT_DIALOG, "SetupX", nullptr},
    LookupRow{"wrong_type", RT_ICON, "Setup", nullptr},
    LookupRow{"integer_id", RT_DIALOG, MAKEINTRESOURCE(1), nullptr},
    LookupRow{"null", RT_DIALOG, nullptr, nullptr}),
    RowName());
// clang-format on

// ---------------------------------------------------------------------------
// The icon

bool isColour(QRgb pixel, int r, int g, int b) {
    // Alpha is left out of the comparison, so a pixel matches by its red, green and blue alone.
    return qRed(pixel) == r && qGreen(pixel) == g && qBlue(pixel) == b;
}

TEST(Icon, IsOne32By32ImageIn16Colours) {
    const auto* icon = static_cast<const ICONTEMPLATE*>(entry(RT_ICON, "PELMARICON")->lpData);
    ASSERT_NE(icon, nullptr);
    // An XPM header gives width, height, number of colours and characters per pixel.
    EXPECT_STREQ(icon->lpszXpm[0], "32 32 16 1");
    // One header line, 16 colour lines and 32 pixel rows make 49 lines.
    EXPECT_EQ(icon->cLines, 1 + 16 + 32);
    const QImage image = pelmar::iconImage("PELMARICON");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    std::set<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        // Forcing the alpha byte to opaque keeps one colour from being counted twice under
        // different alpha values.
        for (int x = 0; x < 32; ++x)
            colours.insert(image.pixel(x, y) | 0xFF000000u);
    }
    // An upper limit, since the picture need not use each colour of its palette.
    EXPECT_LE(colours.size(), 16u);
}

TEST(Icon, DepictsTheChart) {
    // A fixed 32-bit format, so that pixel values are plain RGB whatever format the icon reader
    // chose.
    const QImage image = pelmar::iconImage("PELMARICON").convertToFormat(QImage::Format_RGB32);
    int green = 0, yellow = 0, red = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // isColour gives a bool, which adds 1 for a match and 0 otherwise.
            green += isColour(pixel, 0, 255, 0);
            yellow += isColour(pixel, 255, 255, 0);
            red += isColour(pixel, 255, 0, 0);
        }
    }
    EXPECT_GT(green, 0);
    EXPECT_GT(yellow, 0);
    EXPECT_GT(red, 0);
    // The shape is checked through pixel counts, which leaves room for redrawing details as long
    // as red covers less than either yellow or green.
    EXPECT_LT(red, yellow) << "the red wedge is the small one";
    EXPECT_LT(red, green);
    // The black outline of the circle touches the middle of every edge, and
    // the corners outside it are white.
    for (const QPoint edge : {QPoint(16, 0), QPoint(16, 31), QPoint(0, 16), QPoint(31, 16)})
        EXPECT_TRUE(isColour(image.pixel(edge), 0, 0, 0)) << edge.x() << "," << edge.y();
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        EXPECT_TRUE(isColour(image.pixel(corner), 255, 255, 255));
}

// The XPM on disk and the icon in the resource table are two routes to one picture; this fails
// when they drift apart.
TEST(Icon, TheInstalledFileIsTheSameImage) {
    const QImage fromFile(PELMAR_SOURCE_DIR "/resources/pelmar.xpm");
    ASSERT_FALSE(fromFile.isNull()) << "an XPM viewer can read the file";
    // Both sides are converted because QImage treats images of different formats as unequal, even
    // when they look the same.
    EXPECT_EQ(fromFile.convertToFormat(QImage::Format_RGB32),
              pelmar::iconImage("PelmarIcon").convertToFormat(QImage::Format_RGB32));
}

// An XPM given as an array of lines, together with the line count that the icon claims to have.
struct XpmRow {
    const char* name;
    std::vector<const char*> lines;
    INT count; // -1: the number of lines
};

class MalformedIconTest : public testing::TestWithParam<XpmRow> {};

// The reader has to reject bad data without reading past it. In "count_says_fewer_lines" the
// header needs 1 + 1 + 2 = 4 lines and all four exist, but the count of 3 must be respected. In
// "missing_row" the count is 4 and the last pointer is null.
TEST_P(MalformedIconTest, GivesNoImage) {
    const XpmRow& row = GetParam();
    // The icon borrows the line pointers from the row, which outlives this call.
    const ICONTEMPLATE icon = {row.lines.data(),
                               row.count < 0 ? static_cast<INT>(row.lines.size()) : row.count};
    EXPECT_TRUE(pelmar::iconImage(icon).isNull());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Xpm, MalformedIconTest, testing::Values(
    XpmRow{"no_lines", {}, 0},
    XpmRow{"header_not_numbers", {"wide tall", "a c #000000", "a"}, -1},
    XpmRow{"fewer_rows_than_the_header_says", {"2 2 1 1", "a c #000000", "aa"}, -1},
    XpmRow{"count_says_fewer_lines", {"2 2 1 1", "a c #000000", "aa", "aa"}, 3},
    XpmRow{"short_row", {"2 2 1 1", "a c #000000", "aa", "a"}, -1},
    XpmRow{"missing_row", {"2 2 1 1", "a c #000000", "aa", nullptr}, -1},
    XpmRow{"huge_size", {"100000 1 1 1", "a c #000000", "a"}, -1},
    XpmRow{"no_colours", {"1 1 0 1", "a"}, -1}),
    RowName());
// clang-format on

TEST(Icon, AWellFormedSmallXpmReads) {
    // The good counterpart to the malformed rows: 2 pixels wide, 1 high, 2 colours, 1 character
    // per pixel, so 1 + 2 + 1 = 4 lines. It shows that the reader does not simply refuse small
    // images.
    const char* const lines[] = {"2 1 2 1", "a c #FF0000", "b c #0000FF", "ab"};
    const QImage image = pelmar::iconImage(ICONTEMPLATE{lines, 4});
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_TRUE(isColour(image.pixel(0, 0), 255, 0, 0));
    EXPECT_TRUE(isColour(image.pixel(1, 0), 0, 0, 255));
}

// ---------------------------------------------------------------------------
// The desktop entry

// The keys of the [Desktop Entry] group of a desktop file.
std::map<std::string, std::string> desktopEntry(const char* path) {
    // A file that cannot be opened gives no lines and so an empty map, which the caller's
    // comparisons then report.
    std::ifstream file(path);
    std::map<std::string, std::string> keys;
    std::string line;
    bool inGroup = false;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // The whole line must match, so another group, such as an action, ends the reading of
            // keys until the wanted header appears again.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // Splits at the first equals sign, so a value may itself contain one: "Exec=a --b=c" gives
        // the key "Exec" and the value "a --b=c". If a key is repeated, the last one wins.
        const auto equals = line.find('=');
        if (inGroup && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

TEST(DesktopEntry, StartsThePelmarProgramWithItsIcon) {
    auto keys = desktopEntry(PELMAR_SOURCE_DIR "/packaging/pelmar.desktop");
    // operator[] gives an empty string for an absent key, so a missing entry fails as a plain
    // mismatch.
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Pelmar Graph");
    EXPECT_EQ(keys["Exec"], "pelmar --cache-folder") << "the probe file goes to the cache folder";
    EXPECT_EQ(keys["Icon"], "pelmar") << "the icon's file name without .png or .svg";
    EXPECT_EQ(keys["Terminal"], "false");
}

} // namespace
