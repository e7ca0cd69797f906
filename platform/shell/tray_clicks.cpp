/*
 * Tells single from double clicks with one flag and a single-shot timer: the first click arms
 * both, and a second click, a context request or the timeout disarms them before running its
 * action, if one is set.
 */
#include "tray_clicks.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace pelmar {

TrayClicks::TrayClicks(Actions actions) : actions_(std::move(actions)) {
    waiting_.setSingleShot(true);
    QObject::connect(&waiting_, &QTimer::timeout, [this] { intervalPassed(); });
}

void TrayClicks::click() {
    if (pending_) {
        // Cleared before the action runs, so a click arriving during it starts a new pair.
        pending_ = false;
        waiting_.stop();
        if (actions_.doubleClick) {
            actions_.doubleClick();
        }
        return;
    }
    pending_ = true;
    waiting_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TrayClicks::contextRequest() {
    pending_ = false;
    waiting_.stop();
    if (actions_.context) {
        actions_.context();
    }
}

void TrayClicks::intervalPassed() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    waiting_.stop();
    if (actions_.single) {
        actions_.single();
    }
}

} // namespace pelmar
