// SampleAxis: one reading of the system, as a share of its reference level;
// and the formulas of the axes with their inverses.
#include "sampling.h"

#include "settings.h"

#include <dos.h>
#include <math.h>

#define PROBE_FILE "pelmar.tmp"
#define PROBE_STEP_MS 300
#define TASK_SCALE 100.0

// The largest task count GetNumTasks gives.
#define MAX_TASK_COUNT 65535.0

// What the probe writes: 34 bytes that nothing reads.
static const char szProbeText[] = "Pelmar Graph probe: ignore this.\r\n";

AxisValue ShareOf(DWORD dwReading, DWORD dwReference) {
    if (dwReference == 0)
        return 1.0;
    return (double)dwReading / (double)dwReference;
}

AxisValue HeldShareOf(DWORD dwReading, DWORD dwReference) {
    if (dwReading > dwReference)
        return 1.0;
    return ShareOf(dwReading, dwReference);
}

BOOL ShareHeldAtOne(SHORT nAxis, AxisValue v) {
    return nAxis == AXIS_LARGEST_BLOCK && v == 1.0;
}

DWORD KilobytesOf(DWORD dwBytes) {
    return dwBytes >> 10;
}

AxisValue TimerValue(WORD wInterval, DWORD dwElapsed) {
    // No time passed since the timer was armed: nothing was late.
    if (dwElapsed == 0)
        return 1.0;
    return (double)wInterval / (double)dwElapsed;
}

BOOL TimerTenthsOf(AxisValue v, double FAR* lpdTenths) {
    if (isnan(v) || v <= 0.0)
        return FALSE;
    *lpdTenths = 10.0 / v;
    return TRUE;
}

AxisValue ProbeValue(DWORD dwSpent) {
    return 1.0 / (double)(dwSpent / PROBE_STEP_MS + 1);
}

BOOL ProbeStepsOf(AxisValue v, double FAR* lpdSteps) {
    if (isnan(v) || v <= 0.0 || v > 1.0)
        return FALSE;
    *lpdSteps = 1.0 / v - 1.0;
    return TRUE;
}

DWORD ProbeStepMs(DWORD dwSteps) {
    return dwSteps * PROBE_STEP_MS;
}

AxisValue TaskHeadroom(WORD wMaxTasks, UINT nTasks) {
    return ((double)wMaxTasks - (double)nTasks) / TASK_SCALE;
}

BOOL TasksRunningOf(AxisValue v, WORD wMaxTasks, LONG FAR* lplRunning) {
    double dRunning = (double)wMaxTasks - v * TASK_SCALE;

    // Within half a task of a count GetNumTasks can give.
    if (isnan(v) || dRunning < -0.5 || dRunning > MAX_TASK_COUNT + 0.5)
        return FALSE;
    *lplRunning = (LONG)(dRunning + 0.5);
    return TRUE;
}

AxisValue DriveShare(WORD wAvailable, WORD wTotal) {
    if (wTotal == 0)
        return 0.0;
    return (double)wAvailable / (double)wTotal;
}

static AxisValue SampleFreeMemory(void) {
    DWORD dwNotBanked = GetFreeSpace(GMEM_NOT_BANKED);
    DWORD dwTotal = GetFreeSpace(0);
    DWORD dwFree = dwTotal;

    // Banked and unbanked memory are counted apart; the same count twice
    // is one kind of memory, not two. The sum stops at the largest count
    // rather than wrapping round to a small one.
    if (dwNotBanked != dwTotal)
        dwFree = dwNotBanked > 0xFFFFFFFFUL - dwTotal ? 0xFFFFFFFFUL : dwNotBanked + dwTotal;

    return ShareOf(dwFree, Settings.maxMemBytes);
}

static AxisValue SampleLargestBlock(void) {
    return HeldShareOf(GlobalCompact(0), Settings.largestBlockBytes);
}

static AxisValue SampleTimer(void) {
    // Unsigned 32-bit difference: right across the wrap of the tick count.
    return TimerValue(Settings.sampleRate, GetTickCount() - lastArmTick);
}

static AxisValue SampleDiskProbe(void) {
    DWORD dwStart;
    HFILE hFile;

    dwStart = GetTickCount();
    hFile = _lcreat(PROBE_FILE, 0);
    // A probe that cannot create its file is quick; and a file it did not
    // create is not its to delete.
    if (hFile != HFILE_ERROR) {
        _lwrite(hFile, szProbeText, sizeof(szProbeText) - 1);
        _lclose(hFile);
        DosDeleteFile(PROBE_FILE);
    }
    return ProbeValue(GetTickCount() - dwStart);
}

static AxisValue SampleTasks(void) {
    return TaskHeadroom(Settings.maxTasks, GetNumTasks());
}

static AxisValue SampleDrive(SHORT nDrive) {
    DISKFREESPACE dfs;

    if (nDrive > LAST_DRIVE)
        return 0.0;
    if (!DosGetDiskFreeSpace((BYTE)nDrive, &dfs))
        return 0.0;
    return DriveShare(dfs.availableClusters, dfs.totalClusters);
}

AxisValue SampleAxis(SHORT nAxis) {
    switch (nAxis) {
    case AXIS_FREE_MEMORY:
        return SampleFreeMemory();
    case AXIS_LARGEST_BLOCK:
        return SampleLargestBlock();
    case AXIS_TIMER:
        return SampleTimer();
    case AXIS_DISK_PROBE:
        return SampleDiskProbe();
    case AXIS_TASKS:
        return SampleTasks();
    default:
        // No axis below the first; every index from AXIS_FIRST_DRIVE on is drive
        // C: and up.
        if (nAxis < 0)
            return 0.0;
        return SampleDrive((SHORT)(nAxis - AXIS_FIRST_DRIVE + FIRST_DRIVE));
    }
}
