/*
 * Converts between decimal text and 16-bit numbers in both directions, keeping no state and
 * touching no control.
 */
#include "dialog_int.h"

namespace pelmar::dialogs {

std::optional<std::int32_t> parseDialogInt(std::string_view text, bool isSigned) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) {
        return std::nullopt;
    }

    bool negative = false;
    if (isSigned && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Catches a lone "-", which would otherwise skip the loop and read as 0.
    if (i == text.size()) {
        return std::nullopt;
    }

    // The magnitude is built as a positive number and negated last, so the negative limit is one
    // higher: "-32768" passes, "32768" does not.
    const std::int32_t limit = !isSigned ? 65535 : negative ? 32768 : 32767;
    std::int32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Stopping at the limit keeps a long run of digits from overflowing.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

std::string formatDialogInt(std::uint16_t value, bool isSigned) {
    return isSigned ? std::to_string(static_cast<std::int16_t>(value)) : std::to_string(value);
}

} // namespace pelmar::dialogs
