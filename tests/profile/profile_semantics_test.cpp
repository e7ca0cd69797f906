// What GetProfileInt reads and what WriteProfileString leaves in WIN.INI,
// one named row per rule.

#include "profile_fixture.h"
#include "windows.h"

#include <optional>
#include <string>

namespace pelmar::testing {
namespace {

// Checks reads and writes of WIN.INI against a table in which each row holds the file's text
// before, one call and the outcome expected. The builders reads, writes and refuses fill in the
// rows, while pelmar, toCrlf and replaced derive the long texts from shorter ones. A single
// parameterised test body puts the starting text in place, makes the row's call and compares both
// the returned number or flag and the whole file. The constants and the table are built at
// start-up in the order they are defined, so text that a row uses must stand above the table.
enum class Op { read, write };

// The builders fill this by position, so a field added or moved here must be added or moved in all
// three of them too. The op decides which of the later fields the test looks at.
struct SemanticsCase {
    const char* name;
    // An empty string is not the same as nullopt: it puts an empty WIN.INI in place, as in
    // empty_file_filled, while missing_file_created starts with none.
    std::optional<std::string> before; // WIN.INI's text; nullopt: no file
    Op op;
    const char* section;
    const char* key;
    // Signed, while the number returned is unsigned: a row that passes -1 expects 65535, which is
    // 65536 - 1.
    INT nDefault = 0;                 // read: the default passed
    // Stays within 0 to 65535. Stored text above that is expected to stop at the top, not wrap:
    // 65536 reads as 65535, not 0, and -5 reads as 0 because it has no leading digit.
    UINT expected = 0;                // read: the number returned
    // With a key given, null removes that key's lines; with a null key as well, the whole section
    // goes.
    const char* value = nullptr;      // write: the text written (null removes)
    // TRUE does not mean that the file changed: storing the same value or removing a missing key
    // also expects TRUE.
    BOOL result = TRUE;               // write: what it returns
    // Compared as an optional, so nullopt demands that there is no file after the call, not merely
    // an empty one.
    std::optional<std::string> after; // write: WIN.INI's text afterwards
};

SemanticsCase reads(const char* name, std::optional<std::string> before, const char* section,
                    const char* key, INT nDefault, UINT expected) {
    // The last three values only fill their places, since the test returns from a read row before
    // it looks at them.
    return {name,     std::move(before), Op::read, section, key,
            nDefault, expected,          nullptr,  TRUE,    std::nullopt};
}

// Rows made here expect TRUE, even where before and after are the same text; a row that expects
// FALSE comes from refuses.
SemanticsCase writes(const char* name, std::optional<std::string> before, const char* section,
                     const char* key, const char* value, std::optional<std::string> after) {
    // The two zeros stand for the default and the expected number, which a write row does not use.
    return {name, std::move(before), Op::write, section, key, 0, 0, value, TRUE, std::move(after)};
}

// A write that is refused leaves the file (or its absence) as it was.
SemanticsCase refuses(const char* name, std::optional<std::string> before, const char* section,
                      const char* key, const char* value) {
    // The copy has to be taken before the return statement moves the text out of before; taken
    // later, it could hold anything.
    auto after = before;
    return {name, std::move(before), Op::write, section, key, 0, 0, value, FALSE, std::move(after)};
}

// The body brings its own line ends, so pelmar("MaxMem=8") gives a file whose last line has no
// newline, which some rows need.
std::string pelmar(const std::string& body) {
    return "[PelmarGraph]\n" + body;
}

// A profile with what real ones hold: comments, other sections, blanks,
// a line without '=', spacing around '='.
const std::string kProfile = "; WIN.INI of a test machine\n"
                             "[windows]\n"
                             "load=\n"
                             "run = notepad.exe\n"
                             "   \n"
                             "[PelmarGraph]\n"
                             "; reference levels\n"
                             "MaxMem=1024\n"
                             "this line has no equals sign\n"
                             "SampleRate = 500   \n"
                             "HardDrives=1\n"
                             "\n"
                             "[Colors]\n"
                             "Background=255 255 255\n";

// Expects text with plain newlines, since text that already had "\r\n" would get a second '\r'.
// Rows apply it last, around replaced: the search texts there end in a bare "\n", and
// "MaxMem=1024\n" would not be found in "MaxMem=1024\r\n".
std::string toCrlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Changes the first match only and works on its own copy, so kProfile stays as it is for other
// rows. Searching with the newline included ties the match to the end of a line.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    // The check comes first because std::string::replace throws when the position lies past the
    // end. Without a match the text comes back unchanged, so a misspelt search text would make the
    // row expect an unchanged file.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Duplicates follow one rule throughout: reading takes the first line of a key and writing changes
// that same line, so a value written is the one read back. Removal takes every line instead; with
// MaxMem=1 and maxmem=3 in the section, dropping only the first would let 3 show through. A new
// key goes right after the section's last key line, ahead of any blank line: in kProfile,
// MaxTasks=50 lands between HardDrives=1 and the empty line before [Colors].
const SemanticsCase kCases[] = {
    // Reading: defaults
    reads("missing_file_gives_default", std::nullopt, "PelmarGraph", "MaxMem", 1024, 1024),
    reads("missing_section_gives_default", "[Other]\nMaxMem=5\n", "PelmarGraph", "MaxMem", 1024,
          1024),
    reads("missing_key_gives_default", pelmar("SampleRate=5\n"), "PelmarGraph", "MaxMem", 1024,
          1024),
    reads("default_returned_as_given", std::nullopt, "PelmarGraph", "MaxMem", -1, 65535),
    reads("null_key_gives_default", pelmar("MaxMem=5\n"), "PelmarGraph", nullptr, 50, 50),
    reads("null_section_gives_default", pelmar("MaxMem=5\n"), nullptr, "MaxMem", 50, 50),
    reads("key_of_other_section_ignored", "[Other]\nMaxMem=9\n[PelmarGraph]\n", "PelmarGraph",
          "MaxMem", 1, 1),
    reads("key_before_any_section_ignored", "MaxMem=9\n[PelmarGraph]\n", "PelmarGraph", "MaxMem", 1,
          1),
    reads("commented_key_ignored", pelmar(";MaxMem=9\n"), "PelmarGraph", "MaxMem", 1, 1),
    reads("longer_section_name_no_match", "[PelmarGraphs]\nMaxMem=9\n", "PelmarGraph", "MaxMem", 1,
          1),
    reads("longer_key_name_no_match", pelmar("MaxMemory=9\n"), "PelmarGraph", "MaxMem", 1, 1),
    reads("unclosed_header_is_no_section", "[PelmarGraph\nMaxMem=9\n", "PelmarGraph", "MaxMem", 1,
          1),
    // Reading: names
    reads("plain_number", pelmar("MaxMem=4096\n"), "PelmarGraph", "MaxMem", 1024, 4096),
    reads("section_name_ignores_case", "[pelmargraph]\nMaxMem=7\n", "PelmarGraph", "MaxMem", 1, 7),
    reads("key_name_ignores_case", pelmar("MAXMEM=7\n"), "PelmarGraph", "maxmem", 1, 7),
    reads("blanks_around_names_ignored", " [ PelmarGraph ] \n  MaxMem \t= 7\n", "PelmarGraph",
          "MaxMem", 1, 7),
    reads("first_duplicate_key_read", pelmar("MaxMem=1\nmaxmem=2\n"), "PelmarGraph", "MaxMem", 9,
          1),
    reads("repeated_section_searched_in_order",
          pelmar("SampleRate=1\n[Other]\nMaxMem=9\n[PelmarGraph]\nMaxMem=3\n"), "PelmarGraph",
          "MaxMem", 1, 3),
    reads("crlf_file", "[PelmarGraph]\r\nMaxMem=8\r\n", "PelmarGraph", "MaxMem", 1, 8),
    reads("last_line_without_newline", pelmar("MaxMem=8"), "PelmarGraph", "MaxMem", 1, 8),
    reads("byte_order_mark_before_first_header", "\xEF\xBB\xBF" + pelmar("MaxMem=8\n"),
          "PelmarGraph", "MaxMem", 1, 8),
    // Reading: numbers
    reads("leading_blanks_skipped", pelmar("MaxMem= \t 42\n"), "PelmarGraph", "MaxMem", 1, 42),
    reads("digits_up_to_first_other_character", pelmar("MaxMem=12abc\n"), "PelmarGraph", "MaxMem",
          1, 12),
    reads("digits_up_to_inner_blank", pelmar("MaxMem=12 34\n"), "PelmarGraph", "MaxMem", 1, 12),
    reads("leading_zeros", pelmar("MaxMem=007\n"), "PelmarGraph", "MaxMem", 1, 7),
    reads("no_leading_digit_gives_zero", pelmar("MaxMem=abc\n"), "PelmarGraph", "MaxMem", 1, 0),
    reads("empty_value_gives_zero", pelmar("MaxMem=\n"), "PelmarGraph", "MaxMem", 1, 0),
    reads("negative_number_gives_zero", pelmar("MaxMem=-5\n"), "PelmarGraph", "MaxMem", 1, 0),
    reads("plus_sign_gives_zero", pelmar("MaxMem=+5\n"), "PelmarGraph", "MaxMem", 1, 0),
    reads("upper_half_read_unsigned", pelmar("MaxMem=40000\n"), "PelmarGraph", "MaxMem", 1, 40000),
    reads("top_of_range", pelmar("MaxMem=65535\n"), "PelmarGraph", "MaxMem", 1, 65535),
    reads("above_range_gives_65535", pelmar("MaxMem=65536\n"), "PelmarGraph", "MaxMem", 1, 65535),
    reads("far_above_range_gives_65535", pelmar("MaxMem=99999999999999999999\n"), "PelmarGraph",
          "MaxMem", 1, 65535),

    // Writing: only the key's own line changes
    writes("change_keeps_every_other_line", kProfile, "PelmarGraph", "MaxMem", "2048",
           replaced(kProfile, "MaxMem=1024\n", "MaxMem=2048\n")),
    writes("change_keeps_every_other_line_crlf", toCrlf(kProfile), "PelmarGraph", "MaxMem", "2048",
           toCrlf(replaced(kProfile, "MaxMem=1024\n", "MaxMem=2048\n"))),
    writes("names_keep_their_spelling_on_disk", kProfile, "pelmargraph", "MAXMEM", "2048",
           replaced(kProfile, "MaxMem=1024\n", "MaxMem=2048\n")),
    writes("changed_line_written_as_key_equals_value", kProfile, "PelmarGraph", "SampleRate", "750",
           replaced(kProfile, "SampleRate = 500   \n", "SampleRate=750\n")),
    writes("value_stored_without_surrounding_blanks", kProfile, "PelmarGraph", "MaxMem", "  64 \t",
           replaced(kProfile, "MaxMem=1024\n", "MaxMem=64\n")),
    writes("same_value_leaves_file_alone", kProfile, "PelmarGraph", "HardDrives", "1", kProfile),
    writes("only_first_duplicate_changed", pelmar("MaxMem=1\nmaxmem=2\n"), "PelmarGraph", "MaxMem",
           "9", pelmar("MaxMem=9\nmaxmem=2\n")),
    writes("repeated_section_changed_where_key_is",
           pelmar("SampleRate=1\n[Other]\n[PelmarGraph]\nMaxMem=3\n"), "PelmarGraph", "MaxMem", "4",
           pelmar("SampleRate=1\n[Other]\n[PelmarGraph]\nMaxMem=4\n")),
    // Writing: where new lines go
    writes("new_key_after_last_key_of_its_section", kProfile, "PelmarGraph", "MaxTasks", "50",
           replaced(kProfile, "HardDrives=1\n", "HardDrives=1\nMaxTasks=50\n")),
    writes("new_key_uses_crlf_in_crlf_file", toCrlf(kProfile), "PelmarGraph", "MaxTasks", "50",
           toCrlf(replaced(kProfile, "HardDrives=1\n", "HardDrives=1\nMaxTasks=50\n"))),
    writes("new_key_after_header_of_section_without_keys", "[PelmarGraph]\n\n[Other]\nA=1\n",
           "PelmarGraph", "MaxMem", "5", "[PelmarGraph]\nMaxMem=5\n\n[Other]\nA=1\n"),
    writes("new_key_after_last_line_without_newline", pelmar("MaxMem=1"), "PelmarGraph",
           "HardDrives", "2", pelmar("MaxMem=1\nHardDrives=2\n")),
    writes("new_key_goes_to_first_of_repeated_sections", pelmar("A=1\n[Other]\n[PelmarGraph]\n"),
           "PelmarGraph", "MaxMem", "5", pelmar("A=1\nMaxMem=5\n[Other]\n[PelmarGraph]\n")),
    writes("new_section_at_end_of_file", kProfile, "PelmarGraph2", "Key", "1",
           kProfile + "\n[PelmarGraph2]\nKey=1\n"),
    writes("new_section_uses_crlf_in_crlf_file", toCrlf(kProfile), "PelmarGraph2", "Key", "1",
           toCrlf(kProfile + "\n[PelmarGraph2]\nKey=1\n")),
    writes("new_section_after_file_without_newline", "[Other]\nA=1", "PelmarGraph", "MaxMem", "5",
           "[Other]\nA=1\n\n[PelmarGraph]\nMaxMem=5\n"),
    writes("new_section_after_trailing_blank_line", "[Other]\nA=1\n\n", "PelmarGraph", "MaxMem",
           "5", "[Other]\nA=1\n\n[PelmarGraph]\nMaxMem=5\n"),
    writes("missing_file_created", std::nullopt, "PelmarGraph", "MaxMem", "5",
           pelmar("MaxMem=5\n")),
    writes("empty_file_filled", "", "PelmarGraph", "MaxMem", "5", pelmar("MaxMem=5\n")),
    writes("negative_text_stored_as_given", pelmar("MaxMem=1\n"), "PelmarGraph", "MaxMem", "-32768",
           pelmar("MaxMem=-32768\n")),
    // Writing: removal
    writes("null_value_removes_every_line_of_key", pelmar("MaxMem=1\nSampleRate=2\nmaxmem=3\n"),
           "PelmarGraph", "MaxMem", nullptr, pelmar("SampleRate=2\n")),
    writes("null_key_removes_section", kProfile, "PelmarGraph", nullptr, nullptr,
           "; WIN.INI of a test machine\n"
           "[windows]\n"
           "load=\n"
           "run = notepad.exe\n"
           "   \n"
           "[Colors]\n"
           "Background=255 255 255\n"),
    writes("removing_missing_key_leaves_file_alone", kProfile, "PelmarGraph", "MaxTasks", nullptr,
           kProfile),
    writes("removing_without_file_creates_none", std::nullopt, "PelmarGraph", "MaxMem", nullptr,
           std::nullopt),
    // Writing: text that would not read back as written
    refuses("key_with_equals_refused", kProfile, "PelmarGraph", "Max=Mem", "1"),
    refuses("key_starting_like_comment_refused", kProfile, "PelmarGraph", ";MaxMem", "1"),
    refuses("key_starting_like_header_refused", kProfile, "PelmarGraph", "[MaxMem", "1"),
    refuses("blank_key_refused", kProfile, "PelmarGraph", "  ", "1"),
    refuses("key_with_line_break_refused", kProfile, "PelmarGraph", "Max\nMem", "1"),
    refuses("value_with_line_break_refused", kProfile, "PelmarGraph", "MaxMem", "1\n[Evil]"),
    refuses("value_with_carriage_return_refused", kProfile, "PelmarGraph", "MaxMem", "1\r"),
    refuses("section_with_bracket_refused", kProfile, "Pelmar]Graph", "MaxMem", "1"),
    refuses("blank_section_refused", kProfile, " ", "MaxMem", "1"),
    refuses("null_section_refused", kProfile, nullptr, "MaxMem", "1"),
    refuses("key_starting_with_byte_order_mark_refused", kProfile, "PelmarGraph",
            "\xEF\xBB\xBFMaxMem", "1"),
    refuses("refused_write_creates_no_file", std::nullopt, "PelmarGraph", "Max=Mem", "1"),
};

// GoogleTest builds a new fixture object for each row, so every row starts with its own directory
// and no row depends on another having run.
class ProfileSemantics : public ProfileTest, public ::testing::WithParamInterface<SemanticsCase> {};

// For example, value_stored_without_surrounding_blanks starts from kProfile, writes "  64 \t", and
// expects TRUE and the same text with MaxMem=1024 turned into MaxMem=64. The checks are EXPECT,
// not ASSERT, so a failing row reports the returned value and the file's text together.
TEST_P(ProfileSemantics, Holds) {
    const auto& row = GetParam();
    // Skipped for nullopt, so that the call meets a directory without WIN.INI.
    if (row.before) {
        writeIni(*row.before);
    }
    if (row.op == Op::read) {
        EXPECT_EQ(GetProfileInt(row.section, row.key, row.nDefault), row.expected);
        // This also catches a read that creates the file, since nullopt must still equal nullopt
        // for the rows that start without one.
        EXPECT_EQ(iniText(), row.before) << "a read changed the file";
        return;
    }
    EXPECT_EQ(WriteProfileString(row.section, row.key, row.value), row.result);
    // The file is read in binary and compared whole, so a changed line end, a lost blank line or a
    // missing last newline fails the row.
    EXPECT_EQ(iniText(), row.after);
    // Runs for refused writes as well: they too may leave the lock file, but no temporary file.
    expectOnlyProfileFiles();
}

// Each row becomes a test of its own, so one rule can be run alone with a filter and a failure
// names its row.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileSemantics, ::testing::ValuesIn(kCases), RowName());

} // namespace
} // namespace pelmar::testing
