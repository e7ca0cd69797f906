/*
 * Tells a single click from a double one by holding the first back until the system's double-click
 * interval has run out; a context request drops a click still held.
 */
#include "tray_clicks.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace pelmar {

TrayClicks::TrayClicks(Actions actions) : actions(std::move(actions)) {
    waiting.setSingleShot(true);
    QObject::connect(&waiting, &QTimer::timeout, [this] { intervalPassed(); });
}

void TrayClicks::click() {
    if (pending) {
        // Settled before the action runs, so an action that leads back here finds no click
        // pending.
        pending = false;
        waiting.stop();
        if (actions.doubleClick) {
            actions.doubleClick();
        }
        return;
    }
    pending = true;
    waiting.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TrayClicks::contextRequest() {
    pending = false;
    waiting.stop();
    if (actions.context) {
        actions.context();
    }
}

void TrayClicks::intervalPassed() {
    if (!pending) {
        return;
    }
    pending = false;
    waiting.stop();
    if (actions.single) {
        actions.single();
    }
}

} // namespace pelmar
