// The module definition: name, exported callbacks by ordinal, heap and
// stack, one data copy per instance, Windows 3.0 or later.
#include <module.h>

#include "dialogs.h"
#include "shell.h"

static const MODULEEXPORT Exports[] = {
    {"MAINWNDPROC", 1, (EXPORTPROC)MAINWNDPROC},
    {"ABOUT", 2, (EXPORTPROC)ABOUT},
    {"SETUP", 3, (EXPORTPROC)SETUP},
};

const MODULEDEFINITION ModuleDefinition = {
    "PELMAR", /* NAME */
    0x0300,   /* EXETYPE WINDOWS 3.0 */
    TRUE,     /* DATA MULTIPLE */
    1024,     /* HEAPSIZE */
    5120,     /* STACKSIZE */
    Exports,  /* EXPORTS */
    sizeof(Exports) / sizeof(Exports[0]),
};
