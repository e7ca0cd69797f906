// What a screen reader is told of a window's client area, as far as the
// program uses it. Later Windows has a program answer IAccessible, a COM
// interface, for its client area and every part of it; the program needs
// only to say what its chart shows, so it hands the layer the chart's parts
// and their words after each drawing (SetWindowChartInfo), and raises the
// documented event when a part's reading means something new
// (NotifyWinEvent). The layer answers the screen reader. Kept out of
// windows.h.
#pragma once

#include "windows.h"

// NotifyWinEvent's events, objects and children, with their documented
// values. The client area is the chart; child n (from 1) is its part n - 1.
#define EVENT_OBJECT_NAMECHANGE 0x800C
#define EVENT_OBJECT_DESCRIPTIONCHANGE 0x800D
#define OBJID_CLIENT ((LONG)0xFFFFFFFC)
#define CHILDID_SELF 0

#define CHARTPART_NAME_SIZE 32
#define CHARTPART_TEXT_SIZE 128

// One part of the chart: an axis's sector.
typedef struct tagCHARTPART {
    RECT rcBounds;                    // the sector's bounding box, in client coordinates
    CHAR szName[CHARTPART_NAME_SIZE]; // what the part stands for ("Free memory", "C:")
    CHAR szText[CHARTPART_TEXT_SIZE]; // its reading in words
} CHARTPART;

typedef struct tagCHARTINFO {
    DWORD cbSize;                 // sizeof(CHARTINFO)
    LPCSTR lpszText;              // the whole chart in words, lines separated by '\n'
    LPCSTR lpszSummary;           // one short sentence of it, for a tray icon
    const CHARTPART FAR* lpParts; // nParts parts, in the chart's order
    WORD nParts;
} CHARTINFO;

// Gives hWnd's client area the chart described by lpInfo, in place of the one
// before; the texts are copied. A screen reader that asks reads it as it is
// now, and is told nothing of the change: that is NotifyWinEvent's work.
// The texts for a tray icon go out with the window's tray tip
// (Shell_NotifyIcon). FALSE for a window that is not there or a wrong size.
BOOL WINAPI SetWindowChartInfo(HWND hWnd, const CHARTINFO FAR* lpInfo);

// Tells screen readers that event happened to child idChild (CHILDID_SELF
// for the object itself) of object idObject of hWnd; only OBJID_CLIENT is
// known. EVENT_OBJECT_DESCRIPTIONCHANGE on a part of the chart also sends
// the window's tray tip and tray texts at once, not after the pause that
// keeps them from changing more often than every two seconds.
void WINAPI NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);
