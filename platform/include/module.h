// The module definition of the program: what a Windows module definition
// file declares (name, exports by ordinal, heap and stack, data per
// instance, the Windows version it needs), as data the platform reads at
// start-up. The program defines ModuleDefinition once.
#pragma once

#include "windows.h"

// An exported procedure, whatever its kind (window or dialog procedure):
// cast the procedure to EXPORTPROC.
typedef void(FAR PASCAL* EXPORTPROC)(void);

typedef struct tagMODULEEXPORT {
    LPCSTR lpszName;
    WORD wOrdinal;
    EXPORTPROC lpfnProc;
} MODULEEXPORT;

typedef struct tagMODULEDEFINITION {
    LPCSTR lpszName;    // NAME: the module name, up to 8 characters
    WORD wExpWinVer;    // EXETYPE: the Windows version needed, 0x0300 for 3.0
    BOOL fMultipleData; // DATA MULTIPLE: every instance has its own data
    WORD wHeapSize;     // HEAPSIZE: the local heap, in bytes
    WORD wStackSize;    // STACKSIZE: in bytes
    const MODULEEXPORT* lpExports;
    WORD cExports;
} MODULEDEFINITION;

extern const MODULEDEFINITION ModuleDefinition;
