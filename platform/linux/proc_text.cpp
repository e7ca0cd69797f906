// Reading the texts Linux offers under /proc.
#include "linux_readings.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace pelmar::linuxsys {

namespace {

std::string_view trimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Splits a text into its lines, without the line ends.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return result;
}

std::optional<std::uint64_t> leadingNumber(std::string_view text) {
    text = trimLeft(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void skipBlanks(std::string_view& text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
}

// Takes the next blank-separated field off text; false when none is left.
bool nextField(std::string_view& text) {
    skipBlanks(text);
    if (text.empty()) {
        return false;
    }
    while (!text.empty() && !isBlank(text.front())) {
        text.remove_prefix(1);
    }
    return true;
}

// Takes the number that text continues with (after blanks) off it; empty,
// leaving text as it is, when it does not continue with one.
std::optional<std::uint64_t> nextNumber(std::string_view& text) {
    skipBlanks(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Takes the next line off text, without its line end; false when text is
// used up.
bool takeLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) {
        return false;
    }
    const auto end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return true;
}

// Of the counts that fields begins with (numbers separated by blanks, up to
// the first that is not one), the place of the last that is not zero: -1
// when all are zero, empty when there is none. A count is only looked at
// for whether it is zero, so the digits are walked once, not converted.
std::optional<int> largestNonZeroCount(std::string_view fields) {
    int order = 0;
    int largest = -1;
    bool inCount = false;
    bool nonZero = false;
    bool any = false;
    for (const char c : fields) {
        if (c >= '0' && c <= '9') {
            inCount = true;
            nonZero = nonZero || c != '0';
            continue;
        }
        if (inCount) {
            any = true;
            largest = nonZero ? order : largest;
            ++order;
            inCount = false;
            nonZero = false;
        }
        if (!isBlank(c)) {
            break;
        }
    }
    if (inCount) {
        any = true;
        largest = nonZero ? order : largest;
    }
    return any ? std::optional<int>(largest) : std::nullopt;
}

// Decodes the \ooo escapes by which the mount table writes blanks, tabs,
// newlines and backslashes inside a field.
std::string unescapeMountField(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && i + 3 < field.size();
        if (escape &&
            field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            const int code =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            result.push_back(static_cast<char>(code));
            i += 3;
        } else {
            result.push_back(field[i]);
        }
    }
    return result;
}

} // namespace

std::optional<std::uint64_t> parseMemAvailable(std::string_view meminfo) {
    // The first line that starts with the key, found without splitting the
    // whole text into lines: it is read at every tick and the key is near
    // its start.
    constexpr std::string_view key = "MemAvailable:";
    std::size_t start = 0;
    if (!meminfo.starts_with(key)) {
        start = meminfo.find("\nMemAvailable:");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        ++start;
    }
    std::string_view line = meminfo.substr(start + key.size());
    line = line.substr(0, line.find('\n'));
    const auto kilobytes = leadingNumber(line);
    if (!kilobytes || *kilobytes > UINT64_MAX / 1024) {
        return std::nullopt;
    }
    return *kilobytes * 1024;
}

std::optional<int> largestFreeOrder(std::string_view buddyinfo) {
    // "Node 0, zone   Normal   2723   2291 ...": after the zone's name come
    // the counts of free blocks of order 0, 1, 2 and so on, up to the first
    // field that is not a number.
    std::optional<int> largest;
    std::string_view line;
    while (takeLine(buddyinfo, line)) {
        const auto zone = line.find("zone");
        if (zone == std::string_view::npos) {
            continue;
        }
        std::string_view fields = line.substr(zone + 4);
        if (!nextField(fields)) {
            continue; // no zone name
        }
        if (const auto lineLargest = largestNonZeroCount(fields)) {
            largest = std::max(largest.value_or(-1), *lineLargest);
        }
    }
    return largest;
}

std::optional<unsigned> namespacePidCount(std::string_view status) {
    constexpr std::string_view key = "NSpid:";
    for (const auto line : lines(status)) {
        if (!line.starts_with(key)) {
            continue;
        }
        std::string_view pids = line.substr(key.size());
        unsigned count = 0;
        while (nextNumber(pids)) {
            ++count;
        }
        skipBlanks(pids);
        return pids.empty() && count > 0 ? std::optional<unsigned>(count) : std::nullopt;
    }
    return std::nullopt;
}

std::vector<MountEntry> parseMounts(std::string_view mounts) {
    std::vector<MountEntry> result;
    for (const auto line : lines(mounts)) {
        std::istringstream fields{std::string(line)};
        std::string source;
        std::string target;
        std::string type;
        if (fields >> source >> target) {
            fields >> type;
            result.push_back(
                {unescapeMountField(source), unescapeMountField(target), unescapeMountField(type)});
        }
    }
    return result;
}

bool hidesOtherUsersProcesses(std::string_view mounts, std::string_view procRoot) {
    std::optional<std::string> options; // of the last proc mount at procRoot
    for (const auto line : lines(mounts)) {
        std::istringstream fields{std::string(line)};
        std::string source;
        std::string target;
        std::string type;
        std::string mountOptions;
        if (fields >> source >> target >> type >> mountOptions && type == "proc" &&
            unescapeMountField(target) == procRoot) {
            options = mountOptions;
        }
    }
    if (!options) {
        return false;
    }
    // hidepid=1 (noaccess) keeps every folder listed and only closes them.
    constexpr std::string_view key = "hidepid=";
    std::string_view rest = *options;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view option = rest.substr(0, comma);
        if (option.starts_with(key)) {
            const std::string_view value = option.substr(key.size());
            return value != "0" && value != "off" && value != "1" && value != "noaccess";
        }
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return false;
}

} // namespace pelmar::linuxsys
