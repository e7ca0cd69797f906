// Tips: the one the window's tray item shows (Shell_NotifyIcon) and the one
// shown over the window at the pointer (ShowToolTip).
#include "icon_presenter.h"
#include "user_state.h"

#include <shellapi.h>
#include <tooltip.h>

#include <QCursor>
#include <QToolTip>

#include <cstring>

namespace pelmar {

namespace {

QString tipText(const NOTIFYICONDATA& data) {
    const std::size_t length = strnlen(data.szTip, sizeof(data.szTip));
    return QString::fromLocal8Bit(data.szTip, static_cast<qsizetype>(length));
}

// The tip as Qt shows it: plain text, every line kept as it is.
QString plainTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

} // namespace pelmar

using namespace pelmar;

BOOL WINAPI Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        if (lpData == nullptr || lpData->cbSize != sizeof(NOTIFYICONDATA) ||
            dwMessage != NIM_MODIFY || lpData->uID != 0 || lpData->uFlags != NIF_TIP) {
            return FALSE;
        }
        Window* window = findWindow(lpData->hWnd);
        if (window == nullptr || window->icon == nullptr) {
            return FALSE;
        }
        window->icon->setTip(tipText(*lpData));
        return TRUE;
    });
}

void WINAPI ShowToolTip(HWND hWnd, LPCSTR lpszText) {
    atTheDoor([&] {
        Window* window = findWindow(hWnd);
        QWidget* widget = window != nullptr ? window->widget() : nullptr;
        if (widget == nullptr) {
            return;
        }
        const QString text = QString::fromLocal8Bit(lpszText != nullptr ? lpszText : "");
        if (text.isEmpty() || !widget->isVisible() || window->state == ShowState::minimized) {
            window->toolTip.clear();
            QToolTip::hideText();
            return;
        }
        window->toolTip = text;
        QToolTip::showText(QCursor::pos(), plainTip(text), widget, widget->rect());
    });
}
