// The monitor's five settings in working units, and their profile keys.
#pragma once

#include <windows.h>

typedef struct tagSETTINGS {
    DWORD maxMemBytes;       // free memory that counts as the reference level
    DWORD largestBlockBytes; // largest free block that counts as the reference
    WORD sampleRate;         // sample interval, ms
    WORD axisCount;          // the fixed axes plus one per drive the chart shows
    WORD maxTasks;           // task count from which headroom is measured
    WORD hardDrives;         // the count of drives the user stored
    BOOL alertWhenRed;       // a notification when a wedge turns red
} SETTINGS;

extern SETTINGS Settings;

// The section and its keys in WIN.INI, for the settings and Setup alike.
#define PROFILE_SECTION "PelmarGraph"
#define KEY_MAXMEM "MaxMem"
#define KEY_LARGESTBLOCK "LargestBlock"
#define KEY_SAMPLERATE "SampleRate"
#define KEY_HARDDRIVES "HardDrives"
#define KEY_MAXTASKS "MaxTasks"
#define KEY_ALERTWHENRED "AlertWhenRed" // 1 for on; absent or anything else is off

// Fills Settings from the profile, with the defaults for missing keys.
void LoadSettings(void);
// Writes wValue's decimal text under lpszKey and applies it to Settings.
void StoreSetting(LPCSTR lpszKey, WORD wValue);
