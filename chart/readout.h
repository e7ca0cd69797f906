// The chart in words: the title, then one line per axis with its reading,
// worked back from the value drawn, and its band.
#pragma once

#include "pelmar.h"

#define READOUT_TITLE "Pelmar Graph"
#define READOUT_LINE_SIZE 128 // one line, with its terminating null
#define READOUT_SIZE 4096     // every line of the largest chart

// The text of the chart last drawn, made by DrawChart at every tick.
extern char szReadout[READOUT_SIZE];

// The bands a reading falls in, as its line names them.
#define BAND_PLENTY 0
#define BAND_GETTING_LOW 1
#define BAND_LOW 2

// The line of axis nAxis for the value v drawn for it, and the band it
// names (BAND_LOW for a value that is no reading).
WORD AxisReading(SHORT nAxis, AxisValue v, LPSTR lpszLine, WORD cbLine);

// The band the line of axis nAxis names for v: a value that is no reading
// is low.
WORD AxisBand(SHORT nAxis, AxisValue v);

// The band a line of the readout names at its end.
WORD LineBand(LPCSTR lpszLine);

// What axis nAxis stands for, as its line begins: "Free memory", "C:",
// "Drive 25 (past Z:)"; AXIS_NAME_SIZE holds the longest with its null.
#define AXIS_NAME_SIZE 24
void AxisName(SHORT nAxis, LPSTR lpszName, WORD cbName);

// One sentence of the bands of nAxes axes that leads with what is not
// plenty: the low axes, then those getting low, then "the rest plenty" ("C:
// low; Tasks getting low; the rest plenty"), or "All plenty". A part that
// does not fit in cbText is left out with all after it.
void ChartSummary(const WORD* pBands, WORD nAxes, LPSTR lpszText, WORD cbText);

// The title and a line for each of the nAxes values, separated by '\n'.
// A line that does not fit in cbText is left out with all after it.
void ChartReadout(const AxisValue* pValues, WORD nAxes, LPSTR lpszText, WORD cbText);

// Line nLine of lpszText (0 is the title) into lpszLine; FALSE when the text
// has no such line.
BOOL ReadoutLine(LPCSTR lpszText, WORD nLine, LPSTR lpszLine, WORD cbLine);

// The number of lines of lpszText.
WORD ReadoutLines(LPCSTR lpszText);

// As many whole lines of lpszText as fit in cbTip bytes with the null.
void CutAtLine(LPCSTR lpszText, LPSTR lpszTip, WORD cbTip);
