// What a window's client area shows, in words, as the program last told it
// (SetWindowChartInfo): read by screen readers through the window's
// accessible objects (window_accessible.h).
#pragma once

#include <QRect>
#include <QString>

#include <string>
#include <vector>

namespace pelmar {

// Each text beside the program's bytes it was made from: a text is made
// again only when its bytes changed, which at most ticks only a line or two
// did.
struct ChartPart {
    QRect bounds; // in client coordinates (device pixels)
    QString name;
    QString text;
    std::string nameBytes;
    std::string textBytes;
};

struct ChartInfo {
    QString text; // the whole chart, lines separated by '\n'
    QString summary;
    std::vector<ChartPart> parts;
    std::string textBytes;
    std::string summaryBytes;
};

} // namespace pelmar
