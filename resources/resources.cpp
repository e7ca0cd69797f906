// The program's resources: the Setup and About dialog templates and the icon,
// gathered in the resource table that DialogBox searches for a template and
// an icon control for its icon.
#include <resource.h>

#include "ids.h"

#include "pelmar.xpm"

// Every control is a visible child window.
#define CTL (WS_CHILD | WS_VISIBLE)

// The tab order and the label keys follow the order of the rows: the & letter of a static text
// takes the focus to the next control that can have it, so each label must stay directly before
// its edit field. Labels carry -1 because no code needs to find them.
static const DIALOGITEM SetupItems[] = {
    {"STATIC", -1, "Max. &Memory:", 8, 5, 51, 9, CTL | SS_LEFT},
    {"EDIT", ID_MAXMEM, "", 60, 3, 32, 12, CTL | WS_BORDER | WS_TABSTOP | ES_LEFT},
    {"STATIC", -1, "kByte", 96, 5, 28, 9, CTL | SS_LEFT},
    {"STATIC", -1, "&Largest Block:", 123, 5, 51, 8, CTL | SS_LEFT},
    {"EDIT", ID_LARGESTBLOCK, "", 171, 3, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"STATIC", -1, "kByte", 206, 5, 20, 8, CTL | SS_LEFT},
    {"STATIC", -1, "Sample &Time:", 8, 19, 49, 8, CTL | SS_LEFT},
    {"EDIT", ID_SAMPLETIME, "", 60, 18, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"STATIC", -1, "ms", 96, 19, 16, 8, CTL | SS_LEFT},
    {"STATIC", -1, "&Hard Drives:", 8, 33, 42, 9, CTL | SS_LEFT},
    {"EDIT", ID_HARDDRIVES, "", 60, 32, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"STATIC", -1, "Max. T&asks:", 8, 47, 43, 8, CTL | SS_LEFT},
    {"EDIT", ID_MAXTASKS, "", 60, 45, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"BUTTON", IDOK, "OK", 8, 80, 24, 14, CTL | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", IDCANCEL, "Cancel", 180, 80, 38, 14, CTL | BS_PUSHBUTTON | WS_TABSTOP},
};

// The item count comes from the array, so a new row needs no change here, only room within the 226
// by 101 units. The lowest controls now end at 80 + 14 = 94.
static const DIALOGTEMPLATE SetupTemplate = {
    WS_POPUP | WS_CAPTION,
    "Pelmar Setup",
    9,
    27,
    226,
    101,
    SetupItems,
    sizeof(SetupItems) / sizeof(SetupItems[0]),
};

// The text of the SS_ICON row is not a caption but the name of an icon resource, so it must match
// the RT_ICON name in ResourceTable.
static const DIALOGITEM AboutItems[] = {
    {"STATIC", -1, "Pelmar Graph", 2, 8, 144, 8, CTL | SS_CENTER | WS_GROUP},
    {"STATIC", -1, "Version 1.0 beta", 2, 19, 144, 8, CTL | SS_CENTER | WS_GROUP},
    {"BUTTON", IDOK, "OK", 56, 59, 32, 14, CTL | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {"STATIC", -1, "Written for Linux desktops, 2026", 0, 32, 148, 8, CTL | SS_CENTER},
    {"STATIC", ID_ICON, ICON_PELMAR, 11, 9, 16, 16, CTL | SS_ICON},
};

static const DIALOGTEMPLATE AboutTemplate = {
    WS_POPUP | WS_CAPTION,
    "About Pelmar",
    20,
    15,
    148,
    79,
    AboutItems,
    sizeof(AboutItems) / sizeof(AboutItems[0]),
};

// The sizeof division counts the strings of the image, which works only while pelmar_xpm is
// included here as an array and not reached through a pointer.
static const ICONTEMPLATE PelmarIcon = {
    pelmar_xpm,
    sizeof(pelmar_xpm) / sizeof(pelmar_xpm[0]),
};

// The type in a row tells what its pointer leads to, so RT_DIALOG must go with a DIALOGTEMPLATE
// and RT_ICON with an ICONTEMPLATE.
const RESOURCEENTRY ResourceTable[] = {
    {RT_ICON, ICON_PELMAR, &PelmarIcon},
    {RT_DIALOG, DLG_ABOUT, &AboutTemplate},
    {RT_DIALOG, DLG_SETUP, &SetupTemplate},
};

const INT ResourceCount = sizeof(ResourceTable) / sizeof(ResourceTable[0]);
