// What a window's chart shows, for screen readers and the tray
// (SetWindowChartInfo), and the events that announce a change
// (NotifyWinEvent).
#include "chart_info.h"

#include "icon_presenter.h"
#include "user_state.h"
#include "window_accessible.h"

#include <winable.h>

#include <cstring>

namespace pelmar {

namespace {

QString fromText(const char* text, std::size_t size) {
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(strnlen(text, size)));
}

QString fromText(LPCSTR text) {
    return QString::fromLocal8Bit(text != nullptr ? text : "");
}

ChartInfo chartFrom(const CHARTINFO& info) {
    ChartInfo chart;
    chart.text = fromText(info.lpszText);
    chart.summary = fromText(info.lpszSummary);
    for (WORD i = 0; i < info.nParts; ++i) {
        const CHARTPART& part = info.lpParts[i];
        const RECT& r = part.rcBounds;
        chart.parts.push_back({QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)),
                               fromText(part.szName, sizeof(part.szName)),
                               fromText(part.szText, sizeof(part.szText))});
    }
    return chart;
}

} // namespace

} // namespace pelmar

using namespace pelmar;

BOOL WINAPI SetWindowChartInfo(HWND hWnd, const CHARTINFO FAR* lpInfo) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        Window* window = findWindow(hWnd);
        if (window == nullptr || lpInfo == nullptr || lpInfo->cbSize != sizeof(CHARTINFO) ||
            (lpInfo->nParts > 0 && lpInfo->lpParts == nullptr)) {
            return FALSE;
        }
        window->chart = chartFrom(*lpInfo);
        if (window->icon != nullptr) {
            window->icon->setSummary(window->chart.summary);
        }
        return TRUE;
    });
}

void WINAPI NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    atTheDoor([&] {
        const bool name = event == EVENT_OBJECT_NAMECHANGE;
        if ((!name && event != EVENT_OBJECT_DESCRIPTIONCHANGE) || idObject != OBJID_CLIENT ||
            idChild < CHILDID_SELF) {
            return;
        }
        Window* window = findWindow(hwnd);
        if (window == nullptr) {
            return;
        }
        announceChartChange(hwnd, static_cast<int>(idChild) - 1, name);
        if (!name && idChild != CHILDID_SELF && window->icon != nullptr) {
            window->icon->sendTipsAtOnce();
        }
    });
}
