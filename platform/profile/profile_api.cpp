// KERNEL's profile functions on WIN.INI in the Windows directory.

#include "door.h"
#include "profile.h"
#include "windows.h"

// Both functions look up WIN.INI's path anew at each call, and both return early on a null section
// name. GetProfileInt returns its default as a UINT, so an nDefault of -1 comes back as
// 0xFFFFFFFF, while a key that is present has its text turned into a number by profileNumber.
UINT WINAPI GetProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
    const auto fallback = static_cast<UINT>(nDefault);
    if (lpAppName == nullptr || lpKeyName == nullptr) {
        return fallback;
    }
    return pelmar::atTheDoor(fallback, [=] {
        const auto text = pelmar::readIniString(pelmar::profilePath(), lpAppName, lpKeyName);
        return text ? pelmar::ini::profileNumber(*text) : fallback;
    });
}

// A null lpString removes the key, a null lpKeyName the whole section.
BOOL WINAPI WriteProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
    if (lpAppName == nullptr) {
        return FALSE;
    }
    return pelmar::atTheDoor<BOOL>(FALSE, [=] {
        std::optional<std::string_view> key;
        std::optional<std::string_view> value;
        // lpString counts only under a key: with a null lpKeyName the whole section goes, even
        // when lpString is given.
        if (lpKeyName != nullptr) {
            key = lpKeyName;
            if (lpString != nullptr) {
                value = lpString;
            }
        }
        const auto ec = pelmar::writeIniString(pelmar::profilePath(), lpAppName, key, value);
        return ec ? FALSE : TRUE;
    });
}
