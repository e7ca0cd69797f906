#include "tray_clicks.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace pelmar {

TrayClicks::TrayClicks(Actions actions) : actions(std::move(actions)) {
    waiting.setSingleShot(true);
    QObject::connect(&waiting, &QTimer::timeout, [this] { intervalPassed(); });
}

void TrayClicks::click() {
    if (waiting.isActive()) {
        waiting.stop();
        if (actions.doubleClick) {
            actions.doubleClick();
        }
        return;
    }
    waiting.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TrayClicks::contextRequest() {
    waiting.stop();
    if (actions.context) {
        actions.context();
    }
}

void TrayClicks::intervalPassed() {
    waiting.stop();
    if (actions.single) {
        actions.single();
    }
}

} // namespace pelmar
