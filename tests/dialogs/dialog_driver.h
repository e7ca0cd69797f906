// Drives a modal dialog from inside its own loop: steps queued before
// DialogBox run once the dialog waits for input, as a user's keys would.
#pragma once

#include "dialog.h"
#include "test_rows.h"
#include "windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dialogtest {

// The result DialogBox returns when the guard had to end a dialog the steps
// left open.
inline constexpr INT abandoned = -77;

// Queues steps for the next dialog's loop, run once the dialog waits for
// input. If the steps leave the dialog open, a guard ends it (and the test
// fails) rather than let the test hang.
class WhileOpen {
public:
    explicit WhileOpen(std::function<void(HWND hDlg)> steps) : steps(std::move(steps)) {
        // Looks again at every pass of the event loop until a dialog runs:
        // the steps may be queued before the message that opens it.
        QObject::connect(&start, &QTimer::timeout, [this] { runSteps(); });
        start.start(0);
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* dialog = pelmar::dialogs::innermostDialog()) {
                ADD_FAILURE() << "the dialog was still open after its steps";
                EndDialog(dialog->handle(), abandoned);
            }
        });
    }
    bool ran() const { return stepsRan; }

private:
    void runSteps() {
        auto* dialog = pelmar::dialogs::innermostDialog();
        if (dialog == nullptr || !dialog->isRunning()) {
            if (++looks == 10'000) {
                start.stop();
                ADD_FAILURE() << "no dialog came to run";
            }
            return;
        }
        start.stop();
        stepsRan = true;
        steps(dialog->handle());
        if (!dialog->isEnded())
            guard.start(10'000);
    }

    std::function<void(HWND)> steps;
    QTimer start;
    QTimer guard;
    bool stepsRan = false;
    int looks = 0;
};

inline pelmar::dialogs::Dialog& dialogOf(HWND hDlg) {
    auto* dialog = pelmar::dialogs::findDialog(hDlg);
    if (dialog == nullptr)
        throw std::runtime_error("not a dialog");
    return *dialog;
}

inline QWidget* itemWidget(HWND hDlg, INT id) {
    auto* control = dialogOf(hDlg).control(id);
    return control ? control->widget : nullptr;
}

inline QLineEdit* editOf(HWND hDlg, INT id) {
    return qobject_cast<QLineEdit*>(itemWidget(hDlg, id));
}

inline QPushButton* buttonOf(HWND hDlg, INT id) {
    return qobject_cast<QPushButton*>(itemWidget(hDlg, id));
}

// Where keys go: the widget with the keyboard focus, else the dialog's
// focus control, else its window.
inline QWidget* keyTarget(HWND hDlg) {
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    auto& dialog = dialogOf(hDlg);
    auto* control = dialog.focusControl();
    return control ? control->widget : dialog.window();
}

inline void press(HWND hDlg, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(hDlg), key, modifiers);
}

inline void type(HWND hDlg, const std::string& text) {
    QTest::keyClicks(keyTarget(hDlg), QString::fromStdString(text));
}

// The id of the control that has the focus, or 0 when it is none of the
// dialog's.
inline INT focusedId(HWND hDlg) {
    auto* control = dialogOf(hDlg).focusControl();
    return control ? control->id : 0;
}

} // namespace dialogtest
