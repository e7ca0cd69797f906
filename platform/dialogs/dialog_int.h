// The numbers of SetDlgItemInt and GetDlgItemInt as text, apart from any
// control, so their rules can be checked on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::dialogs {

// Reads text as GetDlgItemInt does: leading blanks (spaces, tabs) are
// skipped, then there must be decimal digits and nothing else: no sign, no
// trailing blank. Unsigned numbers go up to 65535; with isSigned a leading
// '-' is allowed and the range is -32768 to 32767. Anything else gives none.
std::optional<std::int32_t> parseDialogInt(std::string_view text, bool isSigned);

// The text SetDlgItemInt puts into a control: value in decimal, read as a
// signed 16-bit number when isSigned, unsigned otherwise.
std::string formatDialogInt(std::uint16_t value, bool isSigned);

} // namespace pelmar::dialogs
