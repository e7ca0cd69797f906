// What a window's client area shows, in words, as the program last told it
// (SetWindowChartInfo): read by screen readers through the window's
// accessible objects (window_accessible.h).
#pragma once

#include <QRect>
#include <QString>

#include <vector>

namespace pelmar {

struct ChartPart {
    QRect bounds; // in client coordinates (device pixels)
    QString name;
    QString text;
};

struct ChartInfo {
    QString text; // the whole chart, lines separated by '\n'
    QString summary;
    std::vector<ChartPart> parts;
};

} // namespace pelmar
