// The monitor's five settings in working units, and their profile keys.
#pragma once

#include <windows.h>

typedef struct tagSETTINGS {
    DWORD maxMemBytes;       // free memory that counts as the reference level
    DWORD largestBlockBytes; // largest free block that counts as the reference
    WORD sampleRate;         // sample interval, ms
    WORD axisCount;          // five fixed axes plus one per hard drive
    WORD maxTasks;           // task count from which headroom is measured
} SETTINGS;

extern SETTINGS Settings;

#define PROFILE_SECTION "PelmarGraph"

// Fills Settings from the profile, with the defaults for missing keys.
void LoadSettings(void);
// Writes wValue's decimal text under lpszKey and applies it to Settings.
void StoreSetting(LPCSTR lpszKey, WORD wValue);
