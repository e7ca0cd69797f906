#include "ini_text.h"

#include <algorithm>
#include <limits>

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

// Profile names compare like the system's: ASCII letters without regard to
// case, blanks around the name ignored.
bool sameName(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    return std::ranges::equal(a, b, {}, lowerAscii, lowerAscii);
}

// One line of the file: its text and the ending it had ("\n", "\r\n", or
// nothing for a last line without one), so that it can be written back as
// it was.
struct Line {
    std::string text;
    std::string ending;
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({std::string(text), {}});
            break;
        }
        const bool crlf = newline > 0 && text[newline - 1] == '\r';
        const auto length = crlf ? newline - 1 : newline;
        lines.push_back({std::string(text.substr(0, length)), crlf ? "\r\n" : "\n"});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

std::string joinLines(const std::vector<Line>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

// The ending new lines get: the one the file already uses, judged by its
// first line break.
std::string lineEndingOf(std::string_view text) {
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
// section (headers themselves count as outside).
template <typename Visit>
void forEachLine(const std::vector<Line>& lines, std::string_view section, Visit visit) {
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed parsed = parseLine(lines[i].text);
        if (parsed.kind == Kind::section) {
            inside = sameName(parsed.name, section);
            visit(i, parsed, false);
        } else {
            visit(i, parsed, inside);
        }
    }
}

std::optional<std::size_t> firstKeyLine(const std::vector<Line>& lines, std::string_view section,
                                        std::string_view key) {
    std::optional<std::size_t> found;
    forEachLine(lines, section, [&](std::size_t i, const Parsed& parsed, bool inside) {
        if (!found && inside && parsed.kind == Kind::key && sameName(parsed.name, key)) {
            found = i;
        }
    });
    return found;
}

std::optional<std::size_t> firstHeader(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed parsed = parseLine(lines[i].text);
        if (parsed.kind == Kind::section && sameName(parsed.name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// Where a new key of the section starting at header goes: after the
// section's last key line, so that blank lines and comments that lead into
// the next section stay where they are; right after the header if it has no
// keys yet.
std::size_t insertionPoint(const std::vector<Line>& lines, std::size_t header) {
    std::size_t after = header;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
        const Parsed parsed = parseLine(lines[i].text);
        if (parsed.kind == Kind::section) {
            break;
        }
        if (parsed.kind == Kind::key) {
            after = i;
        }
    }
    return after + 1;
}

std::string keyLine(std::string_view key, std::string_view value) {
    std::string line(trim(key));
    line += '=';
    line += trim(value);
    return line;
}

void insertLine(std::vector<Line>& lines, std::size_t at, std::string text,
                const std::string& ending) {
    // The line before the new one may be a last line without an ending.
    if (at > 0 && lines[at - 1].ending.empty()) {
        lines[at - 1].ending = ending;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), ending});
}

void appendSection(std::vector<Line>& lines, std::string_view section, std::string key,
                   const std::string& ending) {
    if (!lines.empty() && parseLine(lines.back().text).kind != Kind::blank) {
        insertLine(lines, lines.size(), {}, ending);
    }
    insertLine(lines, lines.size(), "[" + std::string(trim(section)) + "]", ending);
    insertLine(lines, lines.size(), std::move(key), ending);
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
    return !name.empty() && hasNoLineBreak(key) && key.find('=') == std::string_view::npos &&
           name.front() != ';' && name.front() != '[';
}

bool isWritableValue(std::string_view value) {
    return hasNoLineBreak(value);
}

std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const auto lines = splitLines(text);
    const auto index = firstKeyLine(lines, section, key);
    if (!index) {
        return std::nullopt;
    }
    return std::string(parseLine(lines[*index].text).value);
}

std::optional<std::vector<Entry>> sectionEntries(std::string_view text, std::string_view section) {
    const auto lines = splitLines(text);
    if (!firstHeader(lines, section)) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    forEachLine(lines, section, [&](std::size_t, const Parsed& parsed, bool inside) {
        if (!inside || parsed.kind != Kind::key) {
            return;
        }
        const bool seen = std::ranges::any_of(
            entries, [&](const Entry& entry) { return sameName(entry.key, parsed.name); });
        if (!seen) {
            entries.push_back({std::string(parsed.name), std::string(parsed.value)});
        }
    });
    return entries;
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    auto lines = splitLines(text);
    const auto ending = lineEndingOf(text);
    if (const auto index = firstKeyLine(lines, section, key)) {
        // Rewritten in the spelling the file already has for the key.
        const auto diskKey = std::string(parseLine(lines[*index].text).name);
        lines[*index].text = keyLine(diskKey, value);
    } else if (const auto header = firstHeader(lines, section)) {
        insertLine(lines, insertionPoint(lines, *header), keyLine(key, value), ending);
    } else {
        appendSection(lines, section, keyLine(key, value), ending);
    }
    return joinLines(lines);
}

std::string withoutKey(std::string_view text, std::string_view section, std::string_view key) {
    const auto lines = splitLines(text);
    std::vector<Line> kept;
    forEachLine(lines, section, [&](std::size_t i, const Parsed& parsed, bool inside) {
        if (!(inside && parsed.kind == Kind::key && sameName(parsed.name, key))) {
            kept.push_back(lines[i]);
        }
    });
    return joinLines(kept);
}

std::string withoutSection(std::string_view text, std::string_view section) {
    const auto lines = splitLines(text);
    std::vector<Line> kept;
    forEachLine(lines, section, [&](std::size_t i, const Parsed& parsed, bool inside) {
        const bool doomedHeader = parsed.kind == Kind::section && sameName(parsed.name, section);
        if (!inside && !doomedHeader) {
            kept.push_back(lines[i]);
        }
    });
    return joinLines(kept);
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
