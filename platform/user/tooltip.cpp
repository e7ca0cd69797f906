// The tip shown over the window at the pointer (ShowToolTip).
#include "user_state.h"

#include <tooltip.h>

#include <QCursor>
#include <QToolTip>

namespace pelmar {

namespace {

// The tip as Qt shows it: plain text, every line kept as it is.
QString plainTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

} // namespace pelmar

using namespace pelmar;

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
