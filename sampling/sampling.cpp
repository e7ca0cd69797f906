// SampleAxis: one reading of the system, as a share of its reference level.
#include "sampling.h"

#include "settings.h"

#include <dos.h>

#define PROBE_FILE "pelmar.tmp"
#define PROBE_STEP_MS 300
#define TASK_SCALE 100.0

// What the probe writes: 34 bytes that nothing reads.
static const char szProbeText[] = "Pelmar Graph probe: ignore this.\r\n";

// A reading against its reference level. A reference of 0 asks for nothing,
// so any reading meets it.
static AxisValue ShareOf(DWORD dwReading, DWORD dwReference) {
    if (dwReference == 0)
        return 1.0;
    return (double)dwReading / (double)dwReference;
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
    DWORD dwLargest = GlobalCompact(0);

    if (dwLargest > Settings.largestBlockBytes)
        return 1.0;
    return ShareOf(dwLargest, Settings.largestBlockBytes);
}

static AxisValue SampleTimer(void) {
    // Unsigned 32-bit difference: right across the wrap of the tick count.
    DWORD dwElapsed = GetTickCount() - lastArmTick;

    // No time passed since the timer was armed: nothing was late.
    if (dwElapsed == 0)
        return 1.0;
    return (double)Settings.sampleRate / (double)dwElapsed;
}

static AxisValue SampleDiskProbe(void) {
    DWORD dwStart;
    DWORD dwSpent;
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
    dwSpent = GetTickCount() - dwStart;

    return 1.0 / (double)(dwSpent / PROBE_STEP_MS + 1);
}

static AxisValue SampleTasks(void) {
    // Taken with its sign: more tasks than the reference reads as exhausted.
    return ((double)Settings.maxTasks - (double)GetNumTasks()) / TASK_SCALE;
}

static AxisValue SampleDrive(SHORT nDrive) {
    DISKFREESPACE dfs;

    if (nDrive > LAST_DRIVE)
        return 0.0;
    if (!DosGetDiskFreeSpace((BYTE)nDrive, &dfs))
        return 0.0;
    // A drive with no clusters has no room.
    if (dfs.totalClusters == 0)
        return 0.0;
    return (double)dfs.availableClusters / (double)dfs.totalClusters;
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
