// The readings as text. Each line works the reading back from the value the
// chart drew (and the settings it was measured against), by the inverse of
// the axis's formula that the sampler keeps beside it, and names its band:
// plenty (green), getting low (yellow) or low (red). A value that cannot
// be a reading of its axis says so rather than printing nonsense.
#include "readout.h"

#include "chart.h"
#include "geometry.h"
#include "sampling.h"
#include "settings.h"

#include <fileapi.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#define PROBE_MAX_STEPS 10000L // steps; a probe as slow or slower reads "or more"
#define TIMER_MAX_TENTHS 10000L
#define DRIVE_NAME_SIZE 48 // a longer name is cut

char szReadout[READOUT_SIZE];

// A share in whole percent, rounded down; the small allowance keeps 0.29
// at 29 although 0.29 * 100 falls just short of it in binary.
static long Percent(AxisValue v) {
    return (long)floor(v * 100.0 + 1e-9);
}

// The band of a value by the chart's thresholds: the colour its wedge is.
static WORD BandIn(AxisValue v) {
    if (v > GREEN_ABOVE)
        return BAND_PLENTY;
    if (v > YELLOW_ABOVE)
        return BAND_GETTING_LOW;
    return BAND_LOW;
}

static LPCSTR BandWord(WORD wBand) {
    switch (wBand) {
    case BAND_PLENTY:
        return "plenty";
    case BAND_GETTING_LOW:
        return "getting low";
    }
    return "low";
}

static LPCSTR BandOf(AxisValue v) {
    return BandWord(BandIn(v));
}

// The fixed axes' names; a drive is named by its letter.
static LPCSTR const szFixedAxisNames[FIXED_AXES] = {"Free memory", "Largest block", "Timer",
                                                    "Disk probe", "Tasks"};

// A share of a reference in kB, in whole percent. The chart shows nothing
// more from GEOMETRY_MAX_VALUE up; a share the sampler holds at 1.0 may
// stand for more.
static WORD ShareLine(SHORT nAxis, AxisValue v, DWORD dwReference, LPSTR lpsz, WORD cb) {
    LPCSTR lpszName = szFixedAxisNames[nAxis];
    DWORD dwKilobytes = KilobytesOf(dwReference);

    if (isnan(v) || v < 0.0) {
        snprintf(lpsz, cb, "%s: no reading, low", lpszName);
        return BAND_LOW;
    }
    if (v >= GEOMETRY_MAX_VALUE)
        snprintf(lpsz, cb, "%s: %ld%% or more of %lu kB, %s", lpszName,
                 (long)(GEOMETRY_MAX_VALUE * 100), (unsigned long)dwKilobytes, BandOf(v));
    else if (ShareHeldAtOne(nAxis, v))
        snprintf(lpsz, cb, "%s: 100%% or more of %lu kB, %s", lpszName, (unsigned long)dwKilobytes,
                 BandOf(v));
    else
        snprintf(lpsz, cb, "%s: %ld%% of %lu kB, %s", lpszName, Percent(v),
                 (unsigned long)dwKilobytes, BandOf(v));
    return BandIn(v);
}

// How many intervals the timer took, to a tenth.
static WORD TimerLine(AxisValue v, LPSTR lpsz, WORD cb) {
    double dTenths;
    long lTenths;

    if (!TimerTenthsOf(v, &dTenths)) {
        snprintf(lpsz, cb, "Timer: no reading, low");
        return BAND_LOW;
    }
    if (dTenths >= (double)TIMER_MAX_TENTHS) {
        snprintf(lpsz, cb, "Timer: late, %ld or more times the interval, %s", TIMER_MAX_TENTHS / 10,
                 BandOf(v));
        return BandIn(v);
    }
    lTenths = (long)(dTenths + 0.5);
    if (lTenths <= 10)
        snprintf(lpsz, cb, "Timer: on time, %s", BandOf(v));
    else
        snprintf(lpsz, cb, "Timer: late, %ld.%ld times the interval, %s", lTenths / 10,
                 lTenths % 10, BandOf(v));
    return BandIn(v);
}

// The band of milliseconds of the probe's whole steps.
static WORD ProbeLine(AxisValue v, LPSTR lpsz, WORD cb) {
    double dSteps;
    DWORD dwSteps;

    if (!ProbeStepsOf(v, &dSteps)) {
        snprintf(lpsz, cb, "Disk probe: no reading, low");
        return BAND_LOW;
    }
    if (dSteps >= (double)PROBE_MAX_STEPS) {
        snprintf(lpsz, cb, "Disk probe: slow, %lu ms or more, %s",
                 (unsigned long)ProbeStepMs(PROBE_MAX_STEPS), BandOf(v));
        return BandIn(v);
    }
    dwSteps = (DWORD)(dSteps + 0.5);
    if (dwSteps == 0)
        snprintf(lpsz, cb, "Disk probe: fast, under %lu ms, %s", (unsigned long)ProbeStepMs(1),
                 BandOf(v));
    else
        snprintf(lpsz, cb, "Disk probe: slow, %lu to %lu ms, %s",
                 (unsigned long)ProbeStepMs(dwSteps), (unsigned long)ProbeStepMs(dwSteps + 1) - 1,
                 BandOf(v));
    return BandIn(v);
}

// The running count comes back exactly.
static WORD TasksLine(AxisValue v, LPSTR lpsz, WORD cb) {
    LONG lRunning;
    long lLeft;

    if (!TasksRunningOf(v, Settings.maxTasks, &lRunning)) {
        snprintf(lpsz, cb, "Tasks: no reading, low");
        return BAND_LOW;
    }
    lLeft = (long)Settings.maxTasks - lRunning;
    if (lLeft <= 0)
        snprintf(lpsz, cb, "Tasks: %ld running, %u counted as full (none left), %s", (long)lRunning,
                 (unsigned)Settings.maxTasks, BandOf(v));
    else
        snprintf(lpsz, cb, "Tasks: %ld running, %u counted as full (%ld left), %s", (long)lRunning,
                 (unsigned)Settings.maxTasks, lLeft, BandOf(v));
    return BandIn(v);
}

// What a drive letter stands for on this machine, asked of the system as
// the volume's name; empty when the system cannot name it.
static void DriveName(char chLetter, LPSTR lpszName, WORD cbName) {
    char szRoot[4];

    szRoot[0] = chLetter;
    szRoot[1] = ':';
    szRoot[2] = '\\';
    szRoot[3] = '\0';
    if (!GetVolumeInformation(szRoot, lpszName, cbName, NULL, NULL, NULL, NULL, 0))
        lpszName[0] = '\0';
}

// The value is the drive's share of free clusters. A drive past Z: has no
// letter to ask the system about: it is named by its place among the
// drives and reads as failed.
static WORD DriveLine(SHORT nDrive, AxisValue v, LPSTR lpsz, WORD cb) {
    char chLetter = (char)('A' + nDrive - 1);
    char szName[DRIVE_NAME_SIZE];
    char szLetter[DRIVE_NAME_SIZE + 8];

    if (nDrive < FIRST_DRIVE || nDrive > LAST_DRIVE) {
        snprintf(lpsz, cb, "Drive %d (past Z:): no reading, low", nDrive - FIRST_DRIVE + 1);
        return BAND_LOW;
    }
    DriveName(chLetter, szName, sizeof(szName));
    if (szName[0] != '\0')
        snprintf(szLetter, sizeof(szLetter), "%c: (%s)", chLetter, szName);
    else
        snprintf(szLetter, sizeof(szLetter), "%c:", chLetter);

    if (isnan(v) || v < 0.0 || v > 1.0) {
        snprintf(lpsz, cb, "%s no reading, low", szLetter);
        return BAND_LOW;
    }
    snprintf(lpsz, cb, "%s %ld%% free, %s", szLetter, Percent(v), BandOf(v));
    return BandIn(v);
}

// The line of an axis, and the band it names.
static WORD ReadingOf(SHORT nAxis, AxisValue v, LPSTR lpszLine, WORD cbLine) {
    switch (nAxis) {
    case AXIS_FREE_MEMORY:
        return ShareLine(nAxis, v, Settings.maxMemBytes, lpszLine, cbLine);
    case AXIS_LARGEST_BLOCK:
        return ShareLine(nAxis, v, Settings.largestBlockBytes, lpszLine, cbLine);
    case AXIS_TIMER:
        return TimerLine(v, lpszLine, cbLine);
    case AXIS_DISK_PROBE:
        return ProbeLine(v, lpszLine, cbLine);
    case AXIS_TASKS:
        return TasksLine(v, lpszLine, cbLine);
    }
    return DriveLine((SHORT)(nAxis - AXIS_FIRST_DRIVE + FIRST_DRIVE), v, lpszLine, cbLine);
}

WORD AxisReading(SHORT nAxis, AxisValue v, LPSTR lpszLine, WORD cbLine) {
    char szLine[READOUT_LINE_SIZE];

    if (cbLine == 0)
        return ReadingOf(nAxis, v, szLine, sizeof(szLine));
    return ReadingOf(nAxis, v, lpszLine, cbLine);
}

WORD AxisBand(SHORT nAxis, AxisValue v) {
    char szLine[READOUT_LINE_SIZE];

    return ReadingOf(nAxis, v, szLine, sizeof(szLine));
}

// Whether lpszLine ends with lpszEnd.
static BOOL EndsWith(LPCSTR lpszLine, LPCSTR lpszEnd) {
    size_t cchLine = strlen(lpszLine);
    size_t cchEnd = strlen(lpszEnd);

    return cchLine >= cchEnd && strcmp(lpszLine + cchLine - cchEnd, lpszEnd) == 0;
}

WORD LineBand(LPCSTR lpszLine) {
    if (EndsWith(lpszLine, BandWord(BAND_PLENTY)))
        return BAND_PLENTY;
    if (EndsWith(lpszLine, BandWord(BAND_GETTING_LOW)))
        return BAND_GETTING_LOW;
    return BAND_LOW;
}

// Copies lpszFrom into lpszTo of cbTo bytes (at least 1), cut to fit with
// its null, as snprintf's "%s" would.
static void CopyCut(LPSTR lpszTo, LPCSTR lpszFrom, WORD cbTo) {
    size_t cch = strlen(lpszFrom);

    if (cch > (size_t)cbTo - 1)
        cch = (size_t)cbTo - 1;
    memcpy(lpszTo, lpszFrom, cch);
    lpszTo[cch] = '\0';
}

void AxisName(SHORT nAxis, LPSTR lpszName, WORD cbName) {
    if (cbName == 0)
        return;
    SHORT nDrive = (SHORT)(nAxis - AXIS_FIRST_DRIVE + FIRST_DRIVE);
    char szLetter[3];

    // Copied rather than formatted: every chart names each of its axes.
    if (nAxis >= 0 && nAxis < FIXED_AXES)
        CopyCut(lpszName, szFixedAxisNames[nAxis], cbName);
    else if (nDrive >= FIRST_DRIVE && nDrive <= LAST_DRIVE) {
        szLetter[0] = (char)('A' + nDrive - 1);
        szLetter[1] = ':';
        szLetter[2] = '\0';
        CopyCut(lpszName, szLetter, cbName);
    } else
        snprintf(lpszName, cbName, "Drive %d (past Z:)", nDrive - FIRST_DRIVE + 1);
}

// Appends "; " (but not before the first) and lpszPart, unless it does not
// fit; FALSE then.
static BOOL AppendPart(LPSTR lpszText, WORD cbText, LPCSTR lpszPart) {
    size_t cchText = strlen(lpszText);
    size_t cchSeparator = cchText > 0 ? 2 : 0;
    size_t cchPart = strlen(lpszPart);

    if (cchText + cchSeparator + cchPart + 1 > cbText)
        return FALSE;
    if (cchSeparator > 0)
        memcpy(lpszText + cchText, "; ", cchSeparator);
    memcpy(lpszText + cchText + cchSeparator, lpszPart, cchPart + 1);
    return TRUE;
}

void ChartSummary(const WORD* pBands, WORD nAxes, LPSTR lpszText, WORD cbText) {
    static const WORD wLeading[2] = {BAND_LOW, BAND_GETTING_LOW};
    char szName[AXIS_NAME_SIZE];
    char szPart[AXIS_NAME_SIZE + 16]; // a name and the longest band, "getting low"
    size_t cchName;
    WORD nPlenty = 0;
    WORD i;
    WORD k;

    if (cbText == 0)
        return;
    lpszText[0] = '\0';
    for (i = 0; i < nAxes; i++)
        if (pBands[i] == BAND_PLENTY)
            nPlenty++;
    for (k = 0; k < 2; k++) {
        for (i = 0; i < nAxes; i++) {
            if (pBands[i] != wLeading[k])
                continue;
            // The name, a blank and the band, put together without
            // formatting: the sentence is made at every tick.
            AxisName((SHORT)i, szName, sizeof(szName));
            CopyCut(szPart, szName, sizeof(szPart));
            cchName = strlen(szPart);
            szPart[cchName] = ' ';
            CopyCut(szPart + cchName + 1, BandWord(wLeading[k]),
                    (WORD)(sizeof(szPart) - cchName - 1));
            if (!AppendPart(lpszText, cbText, szPart))
                return;
        }
    }
    if (nPlenty == nAxes)
        AppendPart(lpszText, cbText, "All plenty");
    else if (nPlenty > 0)
        AppendPart(lpszText, cbText, "the rest plenty");
}

// A line of the readout as last made, with what it was made from: a line
// follows from its axis's value, the settings and, for a drive, the name
// the system gives the drive, and from nothing else.
typedef struct tagKEPTLINE {
    BOOL bKept;
    AxisValue v; // compared by its bytes, so that a value that is no number matches itself
    SETTINGS settings;
    char szName[DRIVE_NAME_SIZE];
    char szLine[READOUT_LINE_SIZE];
} KEPTLINE;

static KEPTLINE keptLines[MAX_AXES];

// The line of axis nAxis for v into lpszLine of READOUT_LINE_SIZE bytes,
// made again only when what it follows from is not what the axis's last
// line was made from. Most axes read the same from tick to tick.
static void KeptReading(SHORT nAxis, AxisValue v, LPSTR lpszLine) {
    char szName[DRIVE_NAME_SIZE];
    KEPTLINE* pKept;

    if (nAxis < 0 || nAxis >= MAX_AXES) {
        AxisReading(nAxis, v, lpszLine, READOUT_LINE_SIZE);
        return;
    }
    szName[0] = '\0';
    if (nAxis >= AXIS_FIRST_DRIVE)
        DriveName((char)('A' + nAxis - AXIS_FIRST_DRIVE + FIRST_DRIVE - 1), szName, sizeof(szName));
    pKept = &keptLines[nAxis];
    if (!pKept->bKept || memcmp(&pKept->v, &v, sizeof(v)) != 0 ||
        memcmp(&pKept->settings, &Settings, sizeof(SETTINGS)) != 0 ||
        strcmp(pKept->szName, szName) != 0) {
        ReadingOf(nAxis, v, pKept->szLine, sizeof(pKept->szLine));
        pKept->bKept = TRUE;
        pKept->v = v;
        pKept->settings = Settings;
        strcpy(pKept->szName, szName);
    }
    strcpy(lpszLine, pKept->szLine);
}

void ChartReadout(const AxisValue* pValues, WORD nAxes, LPSTR lpszText, WORD cbText) {
    char szLine[READOUT_LINE_SIZE];
    size_t cchText;
    size_t cchLine;
    WORD i;

    if (cbText == 0)
        return;
    lpszText[0] = '\0';
    if (sizeof(READOUT_TITLE) > cbText)
        return;
    strcpy(lpszText, READOUT_TITLE);
    cchText = strlen(lpszText);
    for (i = 0; i < nAxes; i++) {
        KeptReading((SHORT)i, pValues[i], szLine);
        cchLine = strlen(szLine);
        if (cchText + 1 + cchLine + 1 > cbText)
            return;
        lpszText[cchText++] = '\n';
        memcpy(lpszText + cchText, szLine, cchLine + 1);
        cchText += cchLine;
    }
}

BOOL ReadoutLine(LPCSTR lpszText, WORD nLine, LPSTR lpszLine, WORD cbLine) {
    LPCSTR lpszEnd;
    size_t cch;

    if (cbLine == 0)
        return FALSE;
    lpszLine[0] = '\0';
    while (nLine > 0) {
        lpszText = strchr(lpszText, '\n');
        if (lpszText == NULL)
            return FALSE;
        lpszText++;
        nLine--;
    }
    lpszEnd = strchr(lpszText, '\n');
    cch = lpszEnd != NULL ? (size_t)(lpszEnd - lpszText) : strlen(lpszText);
    if (cch > (size_t)cbLine - 1)
        cch = (size_t)cbLine - 1;
    memcpy(lpszLine, lpszText, cch);
    lpszLine[cch] = '\0';
    return TRUE;
}

WORD ReadoutLines(LPCSTR lpszText) {
    WORD nLines;

    if (lpszText[0] == '\0')
        return 0;
    for (nLines = 1; *lpszText; lpszText++)
        if (*lpszText == '\n')
            nLines++;
    return nLines;
}

void CutAtLine(LPCSTR lpszText, LPSTR lpszTip, WORD cbTip) {
    size_t cch = strlen(lpszText);

    if (cbTip == 0)
        return;
    // Back to the last line break that leaves room for the null; a first
    // line too long for the tip is cut where the room ends.
    if (cch > (size_t)cbTip - 1) {
        cch = (size_t)cbTip - 1;
        while (cch > 0 && lpszText[cch] != '\n')
            cch--;
        if (cch == 0)
            cch = (size_t)cbTip - 1;
    }
    memcpy(lpszTip, lpszText, cch);
    lpszTip[cch] = '\0';
}
