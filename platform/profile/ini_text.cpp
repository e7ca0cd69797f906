#include "ini_text.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace pelmar::ini {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerName(std::string_view name) {
    std::string lower(trim(name));
    std::ranges::transform(lower, lower.begin(), lowerAscii);
    return lower;
}

// Profile names compare like the system's: ASCII letters without regard to
// case, blanks around the name ignored.
bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    return std::ranges::equal(a, b, {}, lowerAscii, lowerAscii);
}

// One line of the file: its text and the ending it had ("\n", "\r\n", or
// nothing for a last line without one), both views into the file's text.
struct Line {
    std::string_view text;
    std::string_view ending;

    std::size_t size() const { return text.size() + ending.size(); }
};

// The lines of a text one after the other, without copying any of them.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::optional<Line> next() {
        if (rest_.empty()) {
            return std::nullopt;
        }
        const auto newline = rest_.find('\n');
        if (newline == std::string_view::npos) {
            const Line last{rest_, {}};
            rest_ = {};
            return last;
        }
        const bool crlf = newline > 0 && rest_[newline - 1] == '\r';
        const auto length = crlf ? newline - 1 : newline;
        const Line line{rest_.substr(0, length), rest_.substr(length, newline + 1 - length)};
        rest_.remove_prefix(newline + 1);
        return line;
    }

private:
    std::string_view rest_;
};

void append(std::string& out, const Line& line) {
    out += line.text;
    out += line.ending;
}

// The ending new lines get: the one the file already uses, judged by its
// first line break.
std::string_view lineEndingOf(std::string_view text) {
    const auto newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

enum class Kind { other, blank, comment, section, key };

struct Parsed {
    Kind kind = Kind::other;
    std::string_view name;  // the section or key name, trimmed
    std::string_view value; // a key's value, trimmed
};

Parsed parseLine(std::string_view line) {
    if (line.starts_with(kByteOrderMark)) {
        line.remove_prefix(kByteOrderMark.size());
    }
    const auto body = trim(line);
    if (body.empty()) {
        return {Kind::blank, {}, {}};
    }
    if (body.front() == ';') {
        return {Kind::comment, {}, {}};
    }
    if (body.front() == '[') {
        const auto close = body.find(']');
        if (close == std::string_view::npos) {
            return {};
        }
        return {Kind::section, trim(body.substr(1, close - 1)), {}};
    }
    const auto equals = body.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    const auto key = trim(body.substr(0, equals));
    if (key.empty()) {
        return {};
    }
    return {Kind::key, key, trim(body.substr(equals + 1))};
}

// Walks the lines, telling for each whether it lies inside a section called
// section (headers themselves count as outside). The walk stops early when
// visit returns false.
template <typename Visit>
void forEachLine(std::string_view text, std::string_view section, Visit visit) {
    bool inside = false;
    LineReader reader(text);
    while (const auto line = reader.next()) {
        const Parsed parsed = parseLine(line->text);
        if (parsed.kind == Kind::section) {
            inside = sameName(parsed.name, section);
        }
        if (!visit(*line, parsed, inside && parsed.kind != Kind::section)) {
            return;
        }
    }
}

// The first line for key among lines that all lie inside the section.
std::optional<Line> firstKeyLineOf(std::string_view body, std::string_view key) {
    LineReader reader(body);
    while (const auto line = reader.next()) {
        const Parsed parsed = parseLine(line->text);
        if (parsed.kind == Kind::key && sameName(parsed.name, key)) {
            return line;
        }
    }
    return std::nullopt;
}

// Where withValue changes the file: the first line for the key, or else the
// place after the last key line of the first section called section (or
// after its header when it has no keys yet), so that blank lines and comments
// that lead into the next section stay where they are.
struct EditPoint {
    std::optional<Line> keyLine;
    std::optional<Line> insertAfter;
};

EditPoint editPointOf(std::string_view text, std::string_view section, std::string_view key) {
    EditPoint point;
    bool inFirstSection = false;
    bool firstSectionDone = false;
    forEachLine(text, section, [&](const Line& line, const Parsed& parsed, bool inside) {
        if (parsed.kind == Kind::section) {
            if (inFirstSection) {
                inFirstSection = false;
                firstSectionDone = true;
            }
            if (!firstSectionDone && !point.insertAfter && sameName(parsed.name, section)) {
                inFirstSection = true;
                point.insertAfter = line;
            }
            return true;
        }
        if (inside && parsed.kind == Kind::key) {
            if (sameName(parsed.name, key)) {
                point.keyLine = line;
                return false;
            }
            if (inFirstSection) {
                point.insertAfter = line;
            }
        }
        return true;
    });
    return point;
}

std::optional<Line> lastLineOf(std::string_view text) {
    std::optional<Line> last;
    LineReader reader(text);
    while (const auto line = reader.next()) {
        last = line;
    }
    return last;
}

std::size_t offsetOf(std::string_view text, std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
}

std::string keyLine(std::string_view key, std::string_view value) {
    std::string line(trim(key));
    line += '=';
    line += trim(value);
    return line;
}

bool hasNoLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

bool isWritableSection(std::string_view section) {
    return !trim(section).empty() && hasNoLineBreak(section) &&
           section.find(']') == std::string_view::npos;
}

bool isWritableKey(std::string_view key) {
    const auto name = trim(key);
    // The reader drops a byte-order mark at the start of a line, and a key
    // line starts with the key: a key that starts with one would never be
    // found again.
    return !name.empty() && hasNoLineBreak(key) && key.find('=') == std::string_view::npos &&
           name.front() != ';' && name.front() != '[' && !name.starts_with(kByteOrderMark);
}

bool isWritableValue(std::string_view value) {
    return hasNoLineBreak(value);
}

std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    std::optional<std::string> value;
    forEachLine(text, section, [&](const Line&, const Parsed& parsed, bool inside) {
        if (inside && parsed.kind == Kind::key && sameName(parsed.name, key)) {
            value = std::string(parsed.value);
            return false;
        }
        return true;
    });
    return value;
}

std::optional<std::string> sectionBody(std::string text, std::string_view section) {
    bool found = false;
    std::size_t kept = 0; // the body so far, at the start of text
    forEachLine(text, section, [&](const Line& line, const Parsed& parsed, bool inside) {
        if (parsed.kind == Kind::section && sameName(parsed.name, section)) {
            found = true;
        }
        if (inside) {
            // The body never reaches past the line being read, so the lines
            // still to come are not overwritten.
            const auto from = text.begin() + static_cast<std::ptrdiff_t>(offsetOf(text, line.text));
            std::copy(from, from + static_cast<std::ptrdiff_t>(line.size()),
                      text.begin() + static_cast<std::ptrdiff_t>(kept));
            kept += line.size();
        }
        return true;
    });
    if (!found) {
        return std::nullopt;
    }
    text.resize(kept);
    // A small section of a large file keeps only its own bytes.
    if (text.size() < text.capacity() / 2) {
        text.shrink_to_fit();
    }
    return text;
}

std::optional<std::string> findValueInBody(std::string_view body, std::string_view key) {
    const auto line = firstKeyLineOf(body, key);
    if (!line) {
        return std::nullopt;
    }
    return std::string(parseLine(line->text).value);
}

std::optional<std::vector<Entry>> sectionEntries(std::string_view text, std::string_view section) {
    bool found = false;
    std::vector<Entry> entries;
    std::unordered_set<std::string> seen;
    forEachLine(text, section, [&](const Line&, const Parsed& parsed, bool inside) {
        if (parsed.kind == Kind::section && sameName(parsed.name, section)) {
            found = true;
        }
        if (inside && parsed.kind == Kind::key && seen.insert(lowerName(parsed.name)).second) {
            entries.push_back({std::string(parsed.name), std::string(parsed.value)});
        }
        return true;
    });
    if (!found) {
        return std::nullopt;
    }
    return entries;
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const auto ending = lineEndingOf(text);
    const EditPoint point = editPointOf(text, section, key);
    std::string out;
    out.reserve(text.size() + key.size() + value.size() + section.size() + 8);
    if (point.keyLine) {
        // Rewritten in the spelling the file already has for the key.
        const auto at = offsetOf(text, point.keyLine->text);
        out += text.substr(0, at);
        out += keyLine(parseLine(point.keyLine->text).name, value);
        out += text.substr(at + point.keyLine->text.size());
    } else if (point.insertAfter) {
        const auto at = offsetOf(text, point.insertAfter->text) + point.insertAfter->size();
        out += text.substr(0, at);
        // The line before the new one may be a last line without an ending.
        if (point.insertAfter->ending.empty()) {
            out += ending;
        }
        out += keyLine(key, value);
        out += ending;
        out += text.substr(at);
    } else {
        // A new section at the end, after a blank line unless the file
        // already ends with one.
        out += text;
        if (const auto last = lastLineOf(text)) {
            if (last->ending.empty()) {
                out += ending;
            }
            if (parseLine(last->text).kind != Kind::blank) {
                out += ending;
            }
        }
        out += '[';
        out += trim(section);
        out += ']';
        out += ending;
        out += keyLine(key, value);
        out += ending;
    }
    return out;
}

std::string withoutKey(std::string_view text, std::string_view section, std::string_view key) {
    std::string out;
    out.reserve(text.size());
    forEachLine(text, section, [&](const Line& line, const Parsed& parsed, bool inside) {
        if (!(inside && parsed.kind == Kind::key && sameName(parsed.name, key))) {
            append(out, line);
        }
        return true;
    });
    return out;
}

std::string withoutSection(std::string_view text, std::string_view section) {
    std::string out;
    out.reserve(text.size());
    forEachLine(text, section, [&](const Line& line, const Parsed& parsed, bool inside) {
        const bool doomedHeader = parsed.kind == Kind::section && sameName(parsed.name, section);
        if (!inside && !doomedHeader) {
            append(out, line);
        }
        return true;
    });
    return out;
}

std::uint16_t profileNumber(std::string_view value) {
    constexpr unsigned kMax = std::numeric_limits<std::uint16_t>::max();
    const auto start = value.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        return 0;
    }
    unsigned number = 0;
    for (const char c : value.substr(start)) {
        if (c < '0' || c > '9') {
            break;
        }
        number = std::min(kMax, number * 10 + static_cast<unsigned>(c - '0'));
    }
    return static_cast<std::uint16_t>(number);
}

} // namespace pelmar::ini
