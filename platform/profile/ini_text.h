// The text of an INI file: finding a key's value and editing one line, as
// pure functions on the whole file's bytes. Everything the edit does not
// touch is copied byte for byte, line endings included. Each is one pass over
// the text that copies no line on its own, so time and memory stay in
// proportion to the file's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::ini {

struct Entry {
    std::string key;
    std::string value;
};

// True when the names can be written as a section header and a key line that
// read back as the same names: no line breaks, no ']' in a section, no '='
// in a key, and a key that does not start like a comment or a header or with
// a byte-order mark (which the reader drops at the start of a line).
bool isWritableSection(std::string_view section);
bool isWritableKey(std::string_view key);
bool isWritableValue(std::string_view value);

// The value of the first line for key in the first section called section
// (names compared without regard to case, blanks around them ignored), with
// its surrounding blanks removed; nullopt when there is none.
std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// The lines of every section called section, in file order, without their
// headers; nullopt when the file has no such section. findValueInBody on it
// gives what findValue gives on the whole text, so a caller can keep just
// the section it reads from. The body is made in the file's own buffer, the
// section's lines moved to its front: a section as large as the file is
// never copied, and a small one keeps only its own bytes.
std::optional<std::string> sectionBody(std::string text, std::string_view section);
std::optional<std::string> findValueInBody(std::string_view body, std::string_view key);

// The keys of every section called section, in file order, each key once
// (its first line wins); nullopt when the file has no such section.
std::optional<std::vector<Entry>> sectionEntries(std::string_view text, std::string_view section);

// The file with key set to value: the first line for the key is rewritten as
// "key=value" in the key's spelling on disk; a new key is placed after the
// last key line of the first such section, a new section at the end of the
// file. The names must be writable (see above).
std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

// The file without any line for key in the sections called section.
std::string withoutKey(std::string_view text, std::string_view section, std::string_view key);

// The file without the sections called section: each header and every line
// up to the next header.
std::string withoutSection(std::string_view text, std::string_view section);

// The number a profile value stands for: blanks skipped, then decimal digits
// up to the first other character; no digit gives 0, and the count stops at
// 65535.
std::uint16_t profileNumber(std::string_view value);

} // namespace pelmar::ini
