// The program's resource ids, shared by the resource table and the code: the
// system-menu commands, the dialog templates and their control ids, and the
// icon.
#pragma once

// System-menu commands.
#define IDM_ABOUT 100
#define IDM_SETUP 101
#define IDM_ALERT 102 // Alert When Red, checked while alerts are on

// Dialog templates and the icon, by name: in upper case, as the resource
// compiler stores names (the lookups ignore case).
#define DLG_SETUP "SETUP"
#define DLG_ABOUT "ABOUTBOX"
#define ICON_PELMAR "PELMARICON"

// Controls of the Setup dialog, and the About box's icon.
#define ID_ICON 105
#define ID_MAXMEM 106
#define ID_SAMPLETIME 107
#define ID_HARDDRIVES 110
#define ID_MAXTASKS 112
#define ID_LARGESTBLOCK 115
