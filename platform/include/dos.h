// MS-DOS services (INT 21h) that the program calls, offered by the layer.
#pragma once

#include "windows.h"

// What function 36h, "get disk free space", reports for a drive.
typedef struct tagDISKFREESPACE {
    WORD sectorsPerCluster;
    WORD availableClusters;
    WORD bytesPerSector;
    WORD totalClusters;
} DISKFREESPACE;

// Function 36h. wDrive is the DOS drive number: 0 the default drive, 1 A:,
// 2 B:, 3 C: and so on. Returns TRUE and fills *lpFree, or FALSE for a drive
// that cannot be queried (DOS answers 0FFFFh in AX), leaving *lpFree as it was.
BOOL WINAPI DosGetDiskFreeSpace(BYTE wDrive, DISKFREESPACE* lpFree);

// Function 41h, "delete file". Returns TRUE when the file was removed.
BOOL WINAPI DosDeleteFile(LPCSTR lpPathName);
