// The writer's rule for key names against the reader's: a key whose line the
// reader would not find again under its name is never written.

#include "ini_text.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmar::testing {
namespace {

using pelmar::testing::PrintTo;

struct KeyRow {
    const char* name;
    std::string key;
    bool writable;
    bool foundAgain; // the reader finds the line written for it
};

const KeyRow kKeys[] = {
    {"plain", "MaxMem", true, true},
    {"blanks_around", "  MaxMem\t", true, true},
    {"inner_blank", "Max Mem", true, true},
    {"byte_order_mark_inside", "Max\xEF\xBB\xBFMem", true, true},
    {"bracket_inside", "Max[Mem]", true, true},
    {"semicolon_inside", "Max;Mem", true, true},
    {"starts_with_byte_order_mark", "\xEF\xBB\xBFMaxMem", false, false},
    {"blank_then_byte_order_mark", " \xEF\xBB\xBFMaxMem", false, false},
    {"byte_order_mark_alone", "\xEF\xBB\xBF", false, false},
    {"starts_like_comment", ";MaxMem", false, false},
    {"starts_like_header", "[MaxMem", false, false},
    {"holds_equals", "Max=Mem", false, false},
    {"holds_line_feed", "Max\nMem", false, false},
    // Found again by this reader, but read as two lines by readers that break
    // lines at a carriage return.
    {"holds_carriage_return", "Max\rMem", false, true},
    {"blank", " \t ", false, false},
    {"empty", "", false, false},
};

class KeyRule : public ::testing::TestWithParam<KeyRow> {};

TEST_P(KeyRule, WriterAcceptsWhatReaderFindsAgain) {
    const auto& row = GetParam();
    EXPECT_EQ(ini::isWritableKey(row.key), row.writable);

    // The line a writer would add for the key, however the rule judged it:
    // the name without its surrounding blanks, '=' and the value.
    const auto first = row.key.find_first_not_of(" \t");
    const auto last = row.key.find_last_not_of(" \t");
    const std::string name =
        first == std::string::npos ? "" : row.key.substr(first, last - first + 1);
    const std::string written = "[S]\n" + name + "=v\n";
    EXPECT_EQ(ini::findValue(written, "S", row.key) == "v", row.foundAgain);
    if (!row.foundAgain) {
        EXPECT_FALSE(row.writable) << "written, but never found again";
    }

    if (row.writable) {
        const std::string text = ini::withValue("", "S", row.key, "v");
        EXPECT_EQ(ini::findValue(text, "S", row.key), "v");
        EXPECT_EQ(ini::withValue(text, "S", row.key, "v"), text) << "a second write adds a line";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, KeyRule, ::testing::ValuesIn(kKeys), RowName());

} // namespace
} // namespace pelmar::testing
