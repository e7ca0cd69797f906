// The Settings record and its profile keys in [PelmarGraph] of WIN.INI.
#include "settings.h"

#include "pelmar.h"

#include <ctype.h>
#include <stdio.h>

#define DEFAULT_MAXMEM 1024
#define DEFAULT_LARGESTBLOCK 1024
#define DEFAULT_SAMPLERATE 1000
#define DEFAULT_HARDDRIVES 1
#define DEFAULT_MAXTASKS 50
#define DEFAULT_ALERTWHENRED 0

SETTINGS Settings;

// The largest axis count the 16-bit record holds.
#define MAX_AXIS_COUNT 0xFFFF

// The number of axes for a count of drives: the fixed axes and one per
// drive the user gave, also past Z:, where a drive reads as failed. From
// 65531 drives on the sum would wrap round to fewer than the fixed axes, so
// it stops at the largest count the record holds.
static WORD AxisCountFor(WORD wHardDrives) {
    if (wHardDrives > MAX_AXIS_COUNT - FIXED_AXES)
        return MAX_AXIS_COUNT;
    return (WORD)(wHardDrives + FIXED_AXES);
}

// A kB setting in bytes. Widened without sign: every value from 0 to 65535
// is a size.
static DWORD BytesFromKilobytes(WORD wKilobytes) {
    return (DWORD)wKilobytes << 10;
}

// Profile key names match without regard to case, as the profile matches them.
static BOOL KeyIs(LPCSTR lpszKey, LPCSTR lpszName) {
    while (*lpszKey && toupper((unsigned char)*lpszKey) == toupper((unsigned char)*lpszName)) {
        lpszKey++;
        lpszName++;
    }
    return *lpszKey == '\0' && *lpszName == '\0';
}

void LoadSettings(void) {
    Settings.maxMemBytes =
        BytesFromKilobytes(GetProfileInt(PROFILE_SECTION, KEY_MAXMEM, DEFAULT_MAXMEM));
    Settings.sampleRate = GetProfileInt(PROFILE_SECTION, KEY_SAMPLERATE, DEFAULT_SAMPLERATE);
    Settings.hardDrives = GetProfileInt(PROFILE_SECTION, KEY_HARDDRIVES, DEFAULT_HARDDRIVES);
    Settings.axisCount = AxisCountFor(Settings.hardDrives);
    Settings.maxTasks = GetProfileInt(PROFILE_SECTION, KEY_MAXTASKS, DEFAULT_MAXTASKS);
    Settings.largestBlockBytes =
        BytesFromKilobytes(GetProfileInt(PROFILE_SECTION, KEY_LARGESTBLOCK, DEFAULT_LARGESTBLOCK));
    Settings.alertWhenRed =
        GetProfileInt(PROFILE_SECTION, KEY_ALERTWHENRED, DEFAULT_ALERTWHENRED) == 1;
}

void StoreSetting(LPCSTR lpszKey, WORD wValue) {
    char szValue[10];

    // A null key would make WriteProfileString remove the whole section.
    if (lpszKey == NULL)
        return;

    // Unsigned text, so that 32768 to 65535 read back as the same number.
    snprintf(szValue, sizeof(szValue), "%u", (unsigned)wValue);
    WriteProfileString(PROFILE_SECTION, lpszKey, szValue);

    if (KeyIs(lpszKey, KEY_MAXMEM))
        Settings.maxMemBytes = BytesFromKilobytes(wValue);
    else if (KeyIs(lpszKey, KEY_LARGESTBLOCK))
        Settings.largestBlockBytes = BytesFromKilobytes(wValue);
    else if (KeyIs(lpszKey, KEY_SAMPLERATE))
        Settings.sampleRate = wValue;
    else if (KeyIs(lpszKey, KEY_HARDDRIVES)) {
        Settings.hardDrives = wValue;
        Settings.axisCount = AxisCountFor(wValue);
    } else if (KeyIs(lpszKey, KEY_MAXTASKS))
        Settings.maxTasks = wValue;
    else if (KeyIs(lpszKey, KEY_ALERTWHENRED))
        Settings.alertWhenRed = wValue == 1;
}
