// A modal dialog box made from a template: its Qt window and controls, their
// window handles, and the dialog manager that turns the keyboard into the
// dialog's commands. Only code under platform/ includes this.
#pragma once

#include "resource.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QFont;
class QKeyEvent;
class QWidget;

namespace pelmar::dialogs {

enum class ControlKind { text, icon, edit, pushButton };

struct Control {
    ControlKind kind = ControlKind::text;
    INT id = -1;
    DWORD style = 0;
    QChar mnemonic;            // lower case; null when the text marks none
    QWidget* widget = nullptr; // a child of the dialog's window, which owns it
    HWND handle = nullptr;
    QString iconName; // for an icon: the icon resource its text names
};

// The font every dialog is drawn in. The templates were laid out for a
// narrow 8-point sans serif; DejaVu Sans (Debian's default, which the
// package depends on) at 11 pixels keeps each static's text inside its box,
// with its base units of 7 x 13 close to the ones the templates were made
// for. Pixels, not points: a point size turns into a fraction of a pixel at
// some resolutions, and the base units, rounded to whole pixels, then no
// longer grow with the text. At 1.5x and 2x the logical pixel scales with
// the screen, so the texts fit there too.
QFont dialogFont();

// The dialog base units of a font, in pixels: the average width of its
// letters (as the system measures it, over the 52 letters) and its height.
QSize baseUnits(const QFont& font);
// A rectangle in dialog units, in pixels for the given base units.
QRect dialogUnitsToPixels(const QRect& units, QSize base);
// The lower-case character after the first single '&' of text, or null.
QChar mnemonicOf(const QString& text);

class Dialog : public QObject {
public:
    // Builds the hidden window and its controls. Null when the template holds
    // a control the layer cannot make or a handle cannot be given out.
    static std::unique_ptr<Dialog> create(const DIALOGTEMPLATE& dialogTemplate, HWND owner,
                                          DLGPROC procedure);
    ~Dialog() override;

    // Sends WM_INITDIALOG, disables the owner, shows the window and runs the
    // modal loop until end() (or WM_QUIT); returns the result.
    INT run();
    // Sets the result; the loop returns it once it wakes.
    void end(INT result);

    HWND handle() const { return dialogHandle_; }
    QWidget* window() const { return dialogWindow_.get(); }
    bool isEnded() const { return ended_; }
    bool isRunning() const { return looping_; }
    bool isWaiting() const { return waiting_; }

    Control* control(INT id);
    Control* control(HWND hWnd);
    Control* control(const QWidget* widget);
    // The control that has the keyboard focus while the dialog's window is
    // active, or will have it when the window becomes active again.
    Control* focusControl();

    // Puts the focus on a control, as SetFocus does.
    void focus(Control& control);
    // Puts the focus on a control as the keyboard does: an edit field's text
    // is selected.
    void focusByKeyboard(Control& control);
    // The text of a control as SetDlgItemText and GetDlgItemText see it; an
    // icon's text is the name of the icon it shows.
    void setText(Control& control, const QString& text);
    QString text(const Control& control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class DialogKey { none, next, previous, enter, escape, mnemonic };

    Dialog(HWND owner, DLGPROC procedure);
    bool build(const DIALOGTEMPLATE& dialogTemplate);
    std::unique_ptr<Control> makeControl(const DIALOGITEM& item, QSize base);
    void describeUnits();
    void placeWindow(const DIALOGTEMPLATE& dialogTemplate, QSize base);
    bool giveHandles();

    LRESULT windowProcedure(UINT message, WPARAM wParam, LPARAM lParam);
    void sendCommand(INT id);

    DialogKey classify(const QKeyEvent& key);
    bool handleKey(const QKeyEvent& key);
    void moveToTabStop(bool forward);
    void activateMnemonic(QChar letter);
    INT enterCommand();
    Control* findMnemonic(QChar letter);
    void showDefaultButton();

    int indexOf(const Control* control) const;
    bool canTakeFocus(const Control& control) const;

    HWND owner_ = nullptr;
    DLGPROC procedure_ = nullptr;
    HWND dialogHandle_ = nullptr;
    INT defaultId_ = 0; // the template's default push button, 0 when none
    INT result_ = 0;
    bool ended_ = false;
    bool looping_ = false;
    bool waiting_ = false; // inside GetMessage, where only a message wakes the loop
    bool destroying_ = false;
    std::unique_ptr<QWidget> dialogWindow_;
    std::vector<std::unique_ptr<Control>> controls_; // template order
};

// The dialog whose window handle is hDlg, or null.
Dialog* findDialog(HWND hDlg);
// The dialog one of whose controls has this handle, or null.
Dialog* findDialogOfControl(HWND hWnd);
// The most recently made dialog that still exists, or null.
Dialog* innermostDialog();

} // namespace pelmar::dialogs
