// Resources: the dialog templates and icons a program carries with it, in the
// form the layer reads them. The program defines the table ResourceTable (and
// ResourceCount) once; DialogBox looks its template up in it, and an icon
// control (SS_ICON) its icon, names compared without regard to case, as the
// resource compiler stores them in upper case. LoadIcon knows only the stock
// IDI_APPLICATION.
#pragma once

#include "windows.h"

// Resource types, numbered as in a Windows executable.
#define RT_ICON 3
#define RT_DIALOG 5

// One control of a dialog template. Coordinates are dialog units: a quarter
// of the dialog font's average character width horizontally, an eighth of its
// height vertically. An id of -1 marks a control the program never asks for.
typedef struct tagDIALOGITEM {
    LPCSTR lpszClass; // "STATIC", "EDIT" or "BUTTON", in any case
    INT id;
    LPCSTR lpszText; // for an SS_ICON static, the name of the icon resource
    INT x;
    INT y;
    INT cx;
    INT cy;
    DWORD style; // WS_*, and SS_*, ES_* or BS_* for the class
} DIALOGITEM;

// A dialog: its window style, caption, position (from the owner's client
// area) and client size in dialog units, and its controls in template order,
// which is also the tab order.
typedef struct tagDIALOGTEMPLATE {
    DWORD style;
    LPCSTR lpszCaption;
    INT x;
    INT y;
    INT cx;
    INT cy;
    const DIALOGITEM* lpItems;
    INT cItems;
} DIALOGTEMPLATE;

// An icon kept as XPM source: the lines of the XPM array, header first.
typedef struct tagICONTEMPLATE {
    const char* const* lpszXpm;
    INT cLines;
} ICONTEMPLATE;

// One named resource; lpData points to a DIALOGTEMPLATE for RT_DIALOG and to an
// ICONTEMPLATE for RT_ICON.
typedef struct tagRESOURCEENTRY {
    WORD type;
    LPCSTR lpszName;
    const void* lpData;
} RESOURCEENTRY;

// Defined by the program.
extern const RESOURCEENTRY ResourceTable[];
extern const INT ResourceCount;
