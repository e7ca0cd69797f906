// The layer tests' own resources: a form, a note and the note's icon.
#include "layer_resources.h"

// Style bits common to all controls in both templates.
#define CTL (WS_CHILD | WS_VISIBLE)

// Each label with a mnemonic stands directly before its edit, because the mnemonic moves the focus
// to the next control that can take it. A focusable control put between them would steal it. The
// marked letters M, L, T, H and A must stay distinct, which is why "T&asks" cannot mark its T
// beside "Sample &Time:".
static const DIALOGITEM FormItems[] = {
    {"STATIC", -1, "Max. &Memory:", 8, 5, 51, 9, CTL | SS_LEFT},
    {"EDIT", layerres::memory, "", 60, 3, 32, 12, CTL | WS_BORDER | WS_TABSTOP | ES_LEFT},
    {"STATIC", -1, "kByte", 96, 5, 28, 9, CTL | SS_LEFT},
    {"STATIC", -1, "&Largest Block:", 123, 5, 51, 8, CTL | SS_LEFT},
    {"EDIT", layerres::block, "", 171, 3, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"STATIC", -1, "Sample &Time:", 8, 19, 49, 8, CTL | SS_LEFT},
    {"EDIT", layerres::time, "", 60, 18, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"STATIC", -1, "&Hard Drives:", 8, 33, 42, 9, CTL | SS_LEFT},
    {"EDIT", layerres::drives, "", 60, 32, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"STATIC", -1, "Max. T&asks:", 8, 47, 43, 8, CTL | SS_LEFT},
    {"EDIT", layerres::tasks, "", 60, 45, 32, 12, CTL | WS_BORDER | WS_TABSTOP},
    {"BUTTON", IDOK, "OK", 8, 80, 24, 14, CTL | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", IDCANCEL, "Cancel", 180, 80, 38, 14, CTL | BS_PUSHBUTTON | WS_TABSTOP},
};

// Position and size are in dialog units, like those of the items, and scale with the dialog's
// font.
static const DIALOGTEMPLATE FormTemplate = {
    WS_POPUP | WS_CAPTION,
    "Test Form",
    9,
    27,
    226,
    101,
    FormItems,
    sizeof(FormItems) / sizeof(FormItems[0]),
};

// OK is the only tab stop. The text of the SS_ICON static is a resource name, not a caption; the
// table spells it NOTEICON, so the lookup has to ignore case.
static const DIALOGITEM NoteItems[] = {
    {"STATIC", -1, "A note", 2, 8, 144, 8, CTL | SS_CENTER | WS_GROUP},
    {"STATIC", -1, "for the tests", 2, 19, 144, 8, CTL | SS_CENTER | WS_GROUP},
    {"BUTTON", IDOK, "OK", 56, 59, 32, 14, CTL | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {"STATIC", layerres::noteIcon, "NoteIcon", 11, 9, 16, 16, CTL | SS_ICON},
};

static const DIALOGTEMPLATE NoteTemplate = {
    WS_POPUP | WS_CAPTION,
    "Test Note",
    20,
    15,
    148,
    79,
    NoteItems,
    sizeof(NoteItems) / sizeof(NoteItems[0]),
};

// The header announces 16 columns, 16 rows, 2 colours and 1 character per pixel, so 1 + 2 + 16 =
// 19 strings must follow that layout.
static const char* const NoteIconXpm[] = {
    "16 16 2 1",        "# c #000080",      ". c #FFFFFF",      "################",
    "##.............#", "#.#............#", "#..#...........#", "#...#..........#",
    "#....#.........#", "#.....#........#", "#......#.......#", "#.......#......#",
    "#........#.....#", "#.........#....#", "#..........#...#", "#...........#..#",
    "#............#.#", "#.............##", "################",
};

static const ICONTEMPLATE NoteIcon = {
    NoteIconXpm,
    sizeof(NoteIconXpm) / sizeof(NoteIconXpm[0]),
};

// The type in each entry tells a reader which structure the pointer leads to, so the two must
// agree.
const RESOURCEENTRY ResourceTable[] = {
    {RT_ICON, "NOTEICON", &NoteIcon},
    {RT_DIALOG, "NOTE", &NoteTemplate},
    {RT_DIALOG, "FORM", &FormTemplate},
};

// Counted beside the table, where the array's size is known; it follows when entries are added.
const INT ResourceCount = sizeof(ResourceTable) / sizeof(ResourceTable[0]);
