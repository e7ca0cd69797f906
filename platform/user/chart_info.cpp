// What a window's chart shows, for screen readers and the tray
// (SetWindowChartInfo), and the events that announce a change
// (NotifyWinEvent).
#include "chart_info.h"

#include "icon_presenter.h"
#include "user_state.h"
#include "window_accessible.h"

#include <winable.h>

#include <cstring>
#include <string>
#include <string_view>

namespace pelmar {

namespace {

// Makes text from bytes again when they are not the ones it was made from.
void follow(QString& text, std::string& madeFrom, std::string_view bytes) {
    // The bytes are stored first and the text is decoded from that stored copy. A null pointer
    // arrives here as an empty view, so it clears a text that was set before.
    if (madeFrom != bytes) {
        madeFrom = bytes;
        text = QString::fromLocal8Bit(madeFrom.data(), static_cast<qsizetype>(madeFrom.size()));
    }
}

std::string_view bytesOf(LPCSTR text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// A fixed-size name that fills its whole array need not end in a null, so the search for the end
// stops at size.
std::string_view bytesOf(const char* text, std::size_t size) {
    return {text, strnlen(text, size)};
}

void follow(ChartInfo& chart, const CHARTINFO& info) {
    follow(chart.text, chart.textBytes, bytesOf(info.lpszText));
    follow(chart.summary, chart.summaryBytes, bytesOf(info.lpszSummary));
    // Resizing keeps the bytes of the parts that remain, so each part is compared with what stood
    // at the same index before; added parts start empty.
    chart.parts.resize(info.nParts);
    for (WORD i = 0; i < info.nParts; ++i) {
        const CHARTPART& given = info.lpParts[i];
        ChartPart& part = chart.parts[i];
        const RECT& r = given.rcBounds;
        // A RECT excludes its right and bottom edges, while QRect's corner constructor includes
        // them. Left 10 and right 30 become columns 10 to 29, still 20 wide.
        part.bounds = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        follow(part.name, part.nameBytes, bytesOf(given.szName, sizeof(given.szName)));
        follow(part.text, part.textBytes, bytesOf(given.szText, sizeof(given.szText)));
    }
}

} // namespace

} // namespace pelmar

using namespace pelmar;

BOOL WINAPI SetWindowChartInfo(HWND hWnd, const CHARTINFO FAR* lpInfo) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        Window* window = findWindow(hWnd);
        // Everything is checked before the chart is touched, so a refused call leaves the old one
        // whole. Zero parts with a null lpParts is accepted and empties the list.
        if (window == nullptr || lpInfo == nullptr || lpInfo->cbSize != sizeof(CHARTINFO) ||
            (lpInfo->nParts > 0 && lpInfo->lpParts == nullptr)) {
            return FALSE;
        }
        follow(window->chart, *lpInfo);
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
        // Child identifiers count from 1 and parts from 0, so child 3 is passed as 2 and
        // CHILDID_SELF, which is 0, as -1.
        announceChartChange(hwnd, static_cast<int>(idChild) - 1, name);
        if (!name && idChild != CHILDID_SELF && window->icon != nullptr) {
            window->icon->sendTipsAtOnce();
        }
    });
}
