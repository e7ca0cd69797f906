// USER's dialog functions: DialogBox and EndDialog, the dialog items' text
// and numbers, and the keyboard focus.
#include "windows.h"

#include "dialog.h"
#include "dialog_int.h"
#include "door.h"
#include "resource_lookup.h"
#include "user_windows.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstring>

using namespace pelmar;
using namespace pelmar::dialogs;

namespace {

// Null covers both an unknown dialog handle and an id the dialog lacks, so callers test one
// pointer.
Control* dialogItem(HWND hDlg, INT nIDDlgItem) {
    Dialog* dialog = findDialog(hDlg);
    return dialog ? dialog->control(nIDDlgItem) : nullptr;
}

// The handle of whatever has the keyboard focus in the task.
HWND focusHandle() {
    // Qt's answer wins whenever it reports a focus widget, even if that widget maps to no window
    // handle; the dialog's own record is read only when Qt reports none.
    if (QWidget* focus = QApplication::focusWidget()) {
        return windowOfWidget(focus);
    }
    // No window of the task is active (or none has been yet): the focus is
    // where the innermost dialog keeps it, to be restored on activation.
    Dialog* dialog = innermostDialog();
    Control* control = dialog ? dialog->focusControl() : nullptr;
    return control ? control->handle : nullptr;
}

} // namespace

INT WINAPI DialogBox(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                     FARPROC lpDialogFunc) {
    (void)hInstance;
    return atTheDoor<INT>(-1, [&]() -> INT {
        const DIALOGTEMPLATE* dialogTemplate = findDialogTemplate(lpTemplateName);
        const auto procedure = reinterpret_cast<DLGPROC>(lpDialogFunc);
        // Checked before any widget is built: Qt widgets need a QApplication, and the cast also
        // turns away a plain QCoreApplication.
        if (!dialogTemplate || !procedure ||
            !qobject_cast<QApplication*>(QApplication::instance())) {
            return -1;
        }

        auto dialog = Dialog::create(*dialogTemplate, hWndParent, procedure);
        if (!dialog) {
            return -1;
        }
        const INT result = dialog->run();
        // The result is already in a local, because the dialog is destroyed here, ahead of the
        // search for the one outside it.
        dialog.reset();

        // A dialog further out that was ended while this one ran had its
        // wake-up taken by this dialog's loop: wake it again.
        Dialog* outer = innermostDialog();
        if (outer && outer->isWaiting() && outer->isEnded()) {
            // The message carries no work; its arrival is what lets the outer loop notice that it
            // has ended.
            PostMessage(nullptr, WM_NULL, 0, 0);
        }
        return result;
    });
}

void WINAPI EndDialog(HWND hDlg, INT nResult) {
    atTheDoor<int>(0, [&] {
        if (Dialog* dialog = findDialog(hDlg)) {
            // Ending does not destroy the dialog. The DialogBox call that created it still owns it
            // and frees it after run() returns.
            dialog->end(nResult);
        }
        return 0;
    });
}

HWND WINAPI GetDlgItem(HWND hDlg, INT nIDDlgItem) {
    return atTheDoor<HWND>(nullptr, [&]() -> HWND {
        Control* control = dialogItem(hDlg, nIDDlgItem);
        return control ? control->handle : nullptr;
    });
}

void WINAPI SetDlgItemText(HWND hDlg, INT nIDDlgItem, LPCSTR lpString) {
    atTheDoor<int>(0, [&] {
        Dialog* dialog = findDialog(hDlg);
        Control* control = dialog ? dialog->control(nIDDlgItem) : nullptr;
        if (control) {
            // A null string empties the control. Each byte becomes the Latin-1 character with the
            // same code, which GetDlgItemText turns back with toLatin1().
            dialog->setText(*control, QString::fromLatin1(lpString ? lpString : ""));
        }
        return 0;
    });
}

INT WINAPI GetDlgItemText(HWND hDlg, INT nIDDlgItem, LPSTR lpString, INT nMaxCount) {
    return atTheDoor<INT>(0, [&]() -> INT {
        // With no room even for the terminator, the buffer is left untouched.
        if (!lpString || nMaxCount <= 0) {
            return 0;
        }
        // Terminated before the lookup, so a missing dialog or control leaves an empty string
        // rather than stale bytes.
        lpString[0] = '\0';
        Dialog* dialog = findDialog(hDlg);
        Control* control = dialog ? dialog->control(nIDDlgItem) : nullptr;
        if (!control) {
            return 0;
        }
        // Characters outside the Windows character set read as '?'.
        const QByteArray text = dialog->text(*control).toLatin1();
        // One byte is kept for the terminator: with nMaxCount 4, the text "12345" is cut to "123"
        // and the result is 3.
        const auto copied = std::min<qsizetype>(text.size(), nMaxCount - 1);
        std::memcpy(lpString, text.constData(), static_cast<std::size_t>(copied));
        lpString[copied] = '\0';
        return static_cast<INT>(copied);
    });
}

void WINAPI SetDlgItemInt(HWND hDlg, INT nIDDlgItem, UINT wValue, BOOL bSigned) {
    atTheDoor<int>(0, [&] {
        Dialog* dialog = findDialog(hDlg);
        Control* control = dialog ? dialog->control(nIDDlgItem) : nullptr;
        if (control) {
            // Any nonzero bSigned counts as signed: 65535 is shown as "-1" with it and as "65535"
            // without.
            dialog->setText(*control,
                            QString::fromStdString(formatDialogInt(wValue, bSigned != FALSE)));
        }
        return 0;
    });
}

UINT WINAPI GetDlgItemInt(HWND hDlg, INT nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    // Cleared first, so each early return below reports failure. The flag is what tells the two
    // zeros apart: text "0" gives 0 with TRUE, text "x" gives 0 with FALSE.
    if (lpTranslated) {
        *lpTranslated = FALSE;
    }
    return atTheDoor<UINT>(0, [&]() -> UINT {
        Dialog* dialog = findDialog(hDlg);
        Control* control = dialog ? dialog->control(nIDDlgItem) : nullptr;
        if (!control) {
            return 0;
        }
        const QByteArray text = dialog->text(*control).toLatin1();
        const auto value =
            parseDialogInt(std::string_view(text.constData(), text.size()), bSigned != FALSE);
        if (!value) {
            return 0;
        }
        if (lpTranslated) {
            *lpTranslated = TRUE;
        }
        // A negative number wraps into the unsigned result, so a caller that passed bSigned
        // converts it back to a signed type.
        return static_cast<UINT>(*value);
    });
}

HWND WINAPI SetFocus(HWND hWnd) {
    return atTheDoor<HWND>(nullptr, [&]() -> HWND {
        // Read before anything moves the focus, since the successful paths below return it.
        const HWND previous = focusHandle();
        if (!hWnd) {
            // Keystrokes go nowhere until the focus is set again.
            if (QWidget* focus = QApplication::focusWidget()) {
                focus->clearFocus();
            }
            return previous;
        }
        // Controls are tried before plain windows, so that the focus goes through their dialog,
        // whose focusControl() focusHandle() falls back on.
        if (Dialog* dialog = findDialogOfControl(hWnd)) {
            dialog->focus(*dialog->control(hWnd));
            return previous;
        }
        if (QWidget* widget = widgetOfWindow(hWnd)) {
            widget->setFocus(Qt::OtherFocusReason);
            return previous;
        }
        // An unknown handle moves nothing. Null is ambiguous to the caller, as it is also the
        // result when nothing had the focus before.
        return nullptr;
    });
}

HWND WINAPI GetFocus(void) {
    return atTheDoor<HWND>(nullptr, [] { return focusHandle(); });
}
