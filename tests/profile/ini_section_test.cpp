// A section cut out of the file's text in place: the lines of every section
// of the name, in file order, byte for byte, and nothing else.

#include "ini_text.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelmar::testing {
namespace {

// Checks that the body of a section is cut out of a file's text byte for byte. Each row pairs a
// text with the expected body, where nullopt means that no such section exists and an empty string
// that its header has no lines below it. A separate test makes sure that a large body stays in the
// buffer it was passed in.
struct SectionCase {
    const char* name;
    const char* text;
    std::optional<std::string> body; // of [PelmarGraph]
};

const SectionCase kSectionCases[] = {
    {"one_section_among_others", "[a]\nx=1\n[PelmarGraph]\nMaxMem=1\n; note\n[b]\ny=2\n",
     "MaxMem=1\n; note\n"},
    {"repeated_sections_joined_in_order",
     "[PelmarGraph]\nMaxMem=1\n[a]\nx=1\n[ pelmargraph ]\nSampleRate=2\n[b]\n[PELMARGRAPH]\nz=3",
     "MaxMem=1\nSampleRate=2\nz=3"},
    {"line_endings_kept", "[PelmarGraph]\r\nMaxMem=1\r\n\r\n[a]\r\n", "MaxMem=1\r\n\r\n"},
    {"whole_file_one_section", "[PelmarGraph]\nMaxMem=1\nSampleRate=2\n",
     "MaxMem=1\nSampleRate=2\n"},
    {"empty_section", "[a]\nx=1\n[PelmarGraph]\n[b]\ny=2\n", ""},
    {"no_such_section", "[a]\nx=1\n[PelmarGraphs]\ny=2\n", std::nullopt},
    {"empty_file", "", std::nullopt},
};

class SectionBodies : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionBodies, HoldEveryLineOfTheSectionAndNoOther) {
    const auto& row = GetParam();
    EXPECT_EQ(ini::sectionBody(row.text, "PelmarGraph"), row.body);
}

INSTANTIATE_TEST_SUITE_P(Texts, SectionBodies, ::testing::ValuesIn(kSectionCases), RowName());

TEST(SectionBody, SectionAsLargeAsTheFileIsNotCopied) {
    std::string text = "[PelmarGraph]\n";
    for (int i = 0; i < 100000; ++i) {
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    // The text is over a million bytes, far too long for storage inside the string object, so
    // moving it hands over this heap buffer. The same address afterwards shows that the cut was
    // made in place.
    const char* buffer = text.data();
    const auto body = ini::sectionBody(std::move(text), "PelmarGraph");
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->data(), buffer) << "the section was copied out of the file's text";
    // The last key, asked for in another case, shows that the body is complete to its end.
    EXPECT_EQ(ini::findValueInBody(*body, "key99999"), "99999");
}

} // namespace
} // namespace pelmar::testing
