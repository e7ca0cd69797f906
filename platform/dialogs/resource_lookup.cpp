/*
 * Finds resources by type and name in the program's static table and turns icon entries into
 * images. Dialog and icon lookups share one linear search and differ in the type they ask for and
 * the cast they apply. An icon's XPM lines are measured against their own header before Qt parses
 * them, because Qt receives a bare array of strings without its length.
 */
#include "resource_lookup.h"

#include <QByteArray>
#include <QByteArrayView>

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace pelmar {

namespace {

bool sameName(LPCSTR a, LPCSTR b) {
    return QByteArrayView(a).compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

struct XpmHeader {
    int width = 0;
    int height = 0;
    int colours = 0;
    int charsPerPixel = 0;
};

// Reads the four leading numbers of an XPM header line.
std::optional<XpmHeader> readXpmHeader(std::string_view line) {
    int numbers[4] = {};
    const char* position = line.data();
    const char* end = line.data() + line.size();
    // A header such as "32 32 16 1" gives width, height, colours and characters per pixel. Text
    // after the fourth number is ignored, and negative numbers parse here but fail the range
    // checks in isCompleteXpm.
    for (int& number : numbers) {
        while (position < end && *position == ' ') {
            ++position;
        }
        const auto [next, error] = std::from_chars(position, end, number);
        if (error != std::errc()) {
            return std::nullopt;
        }
        position = next;
    }
    return XpmHeader{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Checks that the lines hold the whole image the header announces, so that
// the XPM reader never reads past the end of the array or of a line.
bool isCompleteXpm(const ICONTEMPLATE& icon) {
    if (!icon.lpszXpm || icon.cLines < 1 || !icon.lpszXpm[0]) {
        return false;
    }
    const auto header = readXpmHeader(icon.lpszXpm[0]);
    if (!header || header->width < 1 || header->width > 256 || header->height < 1 ||
        header->height > 256 || header->colours < 1 || header->colours > 256 ||
        header->charsPerPixel < 1 || header->charsPerPixel > 2) {
        return false;
    }
    // One header line, one per colour, one per row: a 32 x 32 icon with 16 colours needs 49. The
    // range checks above keep this sum small.
    if (icon.cLines < 1 + header->colours + header->height) {
        return false;
    }
    for (int i = 1; i <= header->colours; ++i) {
        if (!icon.lpszXpm[i]) {
            return false;
        }
    }
    // Counted in characters, not pixels: 32 pixels at 2 characters each need 64. Longer rows are
    // accepted.
    const std::size_t rowLength = std::size_t(header->width) * header->charsPerPixel;
    for (int row = 0; row < header->height; ++row) {
        const char* line = icon.lpszXpm[1 + header->colours + row];
        if (!line || std::strlen(line) < rowLength) {
            return false;
        }
    }
    return true;
}

} // namespace

const void* findResource(WORD type, LPCSTR name) {
    // An integer id is a number in a pointer's place, so it must be turned away before sameName
    // reads it as a string.
    if (!name || IS_INTRESOURCE(name)) {
        return nullptr;
    }
    for (INT i = 0; i < ResourceCount; ++i) {
        const RESOURCEENTRY& entry = ResourceTable[i];
        if (entry.type == type && entry.lpszName && sameName(entry.lpszName, name)) {
            return entry.lpData;
        }
    }
    return nullptr;
}

const DIALOGTEMPLATE* findDialogTemplate(LPCSTR name) {
    // The cast relies on each RT_DIALOG entry's lpData pointing to a DIALOGTEMPLATE.
    return static_cast<const DIALOGTEMPLATE*>(findResource(RT_DIALOG, name));
}

QImage iconImage(LPCSTR name) {
    const auto* icon = static_cast<const ICONTEMPLATE*>(findResource(RT_ICON, name));
    return icon ? iconImage(*icon) : QImage();
}

QImage iconImage(const ICONTEMPLATE& icon) {
    if (!isCompleteXpm(icon)) {
        return {};
    }
    return QImage(icon.lpszXpm);
}

} // namespace pelmar
