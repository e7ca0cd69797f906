#include "dialog.h"

#include "resource_lookup.h"
#include "user_windows.h"

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace pelmar::dialogs {

namespace {

// The static and button styles the layer can make.
constexpr DWORD staticTypeMask = 0x1F;
constexpr DWORD buttonTypeMask = 0x0F;

std::vector<Dialog*>& liveDialogs() {
    static std::vector<Dialog*> dialogs;
    return dialogs;
}

QString fromWindowsText(LPCSTR text) {
    return QString::fromLatin1(text ? text : "");
}

bool isClass(const DIALOGITEM& item, const char* name) {
    return item.lpszClass &&
           QByteArrayView(item.lpszClass).compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

Qt::Alignment staticAlignment(DWORD style) {
    switch (style & staticTypeMask) {
    case SS_CENTER:
        return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT:
        return Qt::AlignRight | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

Qt::Alignment editAlignment(DWORD style) {
    if (style & ES_CENTER) {
        return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    if (style & ES_RIGHT) {
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

Qt::WindowFlags windowFlags(DWORD style) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if (style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

// A dialog's window, a dialog to screen readers (a plain top-level widget is
// a filler to them).
class DialogWindow final : public QWidget {
public:
    explicit DialogWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {
        static const bool accessible = [] {
            QAccessible::installFactory(accessibleOf);
            return true;
        }();
        (void)accessible;
    }

private:
    static QAccessibleInterface* accessibleOf(const QString& /*className*/, QObject* object) {
        auto* dialog = dynamic_cast<DialogWindow*>(object);
        return dialog != nullptr ? new QAccessibleWidget(dialog, QAccessible::Dialog) : nullptr;
    }
};

// Whether a static is on the same row as an edit and after it: the edit's
// unit ("kByte" after a size), read with the edit.
bool isUnitOf(const Control& unit, const Control& edit) {
    const QRect a = edit.widget->geometry();
    const QRect b = unit.widget->geometry();
    return unit.kind == ControlKind::text && unit.mnemonic.isNull() && b.left() >= a.right() &&
           b.top() <= a.bottom() && b.bottom() >= a.top();
}

void showIcon(QLabel& label, const QString& name) {
    const QImage image = iconImage(name.toLatin1().constData());
    label.setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    // Named for screen readers by its text, the icon's name, as the
    // template gives it.
    label.setAccessibleName(name);
    // An icon control takes the size of its icon, whatever the template says.
    if (!image.isNull()) {
        label.resize(image.size());
    }
}

} // namespace

QFont dialogFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

QSize baseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize(std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height()));
}

QRect dialogUnitsToPixels(const QRect& units, QSize base) {
    return QRect(units.x() * base.width() / 4, units.y() * base.height() / 8,
                 units.width() * base.width() / 4, units.height() * base.height() / 8);
}

QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') {
            continue;
        }
        if (text[i + 1] != u'&') {
            return text[i + 1].toLower();
        }
        ++i; // "&&" is a literal ampersand
    }
    return QChar();
}

Dialog* findDialog(HWND hDlg) {
    if (!hDlg) {
        return nullptr;
    }
    for (Dialog* dialog : liveDialogs()) {
        if (dialog->handle() == hDlg) {
            return dialog;
        }
    }
    return nullptr;
}

Dialog* findDialogOfControl(HWND hWnd) {
    if (!hWnd) {
        return nullptr;
    }
    for (Dialog* dialog : liveDialogs()) {
        if (dialog->control(hWnd)) {
            return dialog;
        }
    }
    return nullptr;
}

Dialog* innermostDialog() {
    return liveDialogs().empty() ? nullptr : liveDialogs().back();
}

// ---------------------------------------------------------------------------

Dialog::Dialog(HWND owner, DLGPROC procedure) : owner_(owner), procedure_(procedure) {
    liveDialogs().push_back(this);
}

Dialog::~Dialog() {
    destroying_ = true;
    auto& dialogs = liveDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
    // The widgets go first, taking their handles with them; the controls'
    // records stay valid until the window has been destroyed.
    dialogWindow_.reset();
}

std::unique_ptr<Dialog> Dialog::create(const DIALOGTEMPLATE& dialogTemplate, HWND owner,
                                       DLGPROC procedure) {
    std::unique_ptr<Dialog> dialog(new Dialog(owner, procedure));
    if (!dialog->build(dialogTemplate)) {
        return nullptr;
    }
    return dialog;
}

bool Dialog::build(const DIALOGTEMPLATE& dialogTemplate) {
    if (dialogTemplate.cItems < 0 || (dialogTemplate.cItems > 0 && !dialogTemplate.lpItems)) {
        return false;
    }

    dialogWindow_ = std::make_unique<DialogWindow>(windowFlags(dialogTemplate.style));
    dialogWindow_->setWindowTitle(fromWindowsText(dialogTemplate.lpszCaption));
    // The owner is disabled as well; this keeps every other window of the
    // task out of reach too, as long as the dialog runs.
    dialogWindow_->setWindowModality(Qt::ApplicationModal);
    dialogWindow_->setFont(dialogFont());

    const QSize base = baseUnits(dialogWindow_->font());
    for (INT i = 0; i < dialogTemplate.cItems; ++i) {
        auto control = makeControl(dialogTemplate.lpItems[i], base);
        if (!control) {
            return false;
        }
        if (control->kind == ControlKind::pushButton &&
            (control->style & buttonTypeMask) == BS_DEFPUSHBUTTON && defaultId_ == 0) {
            defaultId_ = control->id;
        }
        controls_.push_back(std::move(control));
    }

    // A static's mnemonic leads to the control after it; Qt underlines the
    // letter for a label with a buddy.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i]->kind != ControlKind::text || controls_[i]->mnemonic.isNull()) {
            continue;
        }
        for (std::size_t next = i + 1; next < controls_.size(); ++next) {
            if (controls_[next]->kind == ControlKind::edit ||
                controls_[next]->kind == ControlKind::pushButton) {
                static_cast<QLabel*>(controls_[i]->widget)->setBuddy(controls_[next]->widget);
                break;
            }
        }
    }

    describeUnits();
    placeWindow(dialogTemplate, base);
    if (!giveHandles()) {
        return false;
    }

    dialogWindow_->installEventFilter(this);
    for (const auto& control : controls_) {
        control->widget->installEventFilter(this);
    }
    showDefaultButton();
    return true;
}

std::unique_ptr<Control> Dialog::makeControl(const DIALOGITEM& item, QSize base) {
    auto control = std::make_unique<Control>();
    control->id = item.id;
    control->style = item.style;
    const QString text = fromWindowsText(item.lpszText);

    if (isClass(item, "STATIC")) {
        const DWORD type = item.style & staticTypeMask;
        if (type > SS_ICON) {
            return nullptr;
        }
        auto* label = new QLabel(dialogWindow_.get());
        label->setFocusPolicy(Qt::NoFocus);
        control->widget = label;
        if (type == SS_ICON) {
            control->kind = ControlKind::icon;
        } else {
            control->kind = ControlKind::text;
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(staticAlignment(item.style));
            // Text wraps at word breaks where the static has room for more
            // than one line; in a static one line high a wrapped word would
            // only vanish below its edge, so the line is cut at the edge.
            const int height = item.cy * base.height() / 8;
            label->setWordWrap(height >= 2 * QFontMetrics(label->font()).height());
        }
    } else if (isClass(item, "EDIT")) {
        auto* edit = new QLineEdit(dialogWindow_.get());
        edit->setFrame(item.style & WS_BORDER);
        edit->setAlignment(editAlignment(item.style));
        edit->setFocusPolicy(Qt::StrongFocus);
        control->kind = ControlKind::edit;
        control->widget = edit;
    } else if (isClass(item, "BUTTON")) {
        const DWORD type = item.style & buttonTypeMask;
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) {
            return nullptr;
        }
        auto* button = new QPushButton(dialogWindow_.get());
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        const INT id = item.id;
        connect(button, &QPushButton::clicked, this, [this, id] { sendCommand(id); });
        control->kind = ControlKind::pushButton;
        control->widget = button;
    } else {
        return nullptr;
    }

    control->widget->setGeometry(
        dialogUnitsToPixels(QRect(item.x, item.y, item.cx, item.cy), base));
    setText(*control, text);
    control->widget->setEnabled(!(item.style & WS_DISABLED));
    control->widget->setVisible(item.style & WS_VISIBLE);
    return control;
}

// An edit's unit, the static after it on its row before the next control
// that takes input, is part of its description; its label is its name (the
// static whose mnemonic leads to it).
void Dialog::describeUnits() {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i]->kind != ControlKind::edit) {
            continue;
        }
        for (std::size_t next = i + 1; next < controls_.size(); ++next) {
            const Control& after = *controls_[next];
            if (after.kind == ControlKind::edit || after.kind == ControlKind::pushButton) {
                break;
            }
            if (isUnitOf(after, *controls_[i])) {
                controls_[i]->widget->setAccessibleDescription(
                    static_cast<const QLabel*>(after.widget)->text());
                break;
            }
        }
    }
}

void Dialog::placeWindow(const DIALOGTEMPLATE& dialogTemplate, QSize base) {
    const QRect area = dialogUnitsToPixels(
        QRect(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy), base);
    dialogWindow_->setFixedSize(area.size());

    // The position counts from the owner's client area while the owner is
    // shown as a window; an owner that is an icon has no client area on the
    // screen, so the position counts from the desktop's work area then.
    QPoint origin;
    QWidget* ownerWidget = owner_ ? widgetOfWindow(owner_) : nullptr;
    const bool ownerOnScreen =
        ownerWidget && ownerWidget->isVisible() && !ownerWidget->window()->isMinimized();
    if (ownerOnScreen) {
        origin = ownerWidget->mapToGlobal(QPoint(0, 0));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        origin = screen->availableGeometry().topLeft();
    }
    // As the dialog manager places a dialog: its client area at the
    // template's point, the frame grown around it by the window manager.
    // (move() would place the frame there, and the client area a title bar
    // lower.)
    dialogWindow_->setGeometry(QRect(origin + area.topLeft(), area.size()));

    // Kept above its owner by the window manager; an iconic owner is left
    // out, as some window managers hide the transients of an icon.
    if (ownerOnScreen && ownerWidget->window()->windowHandle()) {
        dialogWindow_->winId();
        dialogWindow_->windowHandle()->setTransientParent(ownerWidget->window()->windowHandle());
    }
}

bool Dialog::giveHandles() {
    dialogHandle_ =
        adoptWidget(dialogWindow_.get(), [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            return windowProcedure(message, wParam, lParam);
        });
    if (!dialogHandle_) {
        return false;
    }
    for (const auto& control : controls_) {
        // Controls carry no behaviour of their own beyond their widgets.
        control->handle =
            adoptWidget(control->widget, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        if (!control->handle) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

INT Dialog::run() {
    if (procedure_(dialogHandle_, WM_INITDIALOG, 0, 0)) {
        const auto first = std::find_if(controls_.begin(), controls_.end(), [this](const auto& c) {
            return (c->style & WS_TABSTOP) && canTakeFocus(*c);
        });
        if (first != controls_.end()) {
            focusByKeyboard(**first);
        }
    }
    if (ended_) {
        return result_;
    }

    // EnableWindow answers whether the owner was disabled already; only an
    // owner this dialog disabled is enabled again afterwards.
    const bool disabledOwner = owner_ && IsWindow(owner_) && !EnableWindow(owner_, FALSE);
    dialogWindow_->show();
    dialogWindow_->activateWindow();

    looping_ = true;
    MSG msg;
    while (!ended_) {
        waiting_ = true;
        const BOOL got = GetMessage(&msg, nullptr, 0, 0);
        waiting_ = false;
        if (got == 0) {
            // The task is quitting: end the dialog and leave the quit message
            // for the loop outside.
            ended_ = true;
            result_ = 0;
            PostQuitMessage(static_cast<INT>(msg.wParam));
            break;
        }
        if (got < 0) {
            ended_ = true;
            result_ = -1;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    looping_ = false;

    if (disabledOwner) {
        EnableWindow(owner_, TRUE);
    }
    dialogWindow_->hide();
    return result_;
}

void Dialog::end(INT endResult) {
    if (ended_) {
        return;
    }
    ended_ = true;
    result_ = endResult;
    // Ended from input that arrived while the loop waited for a message: wake
    // it. Ended from a message it dispatched, the loop sees it at once.
    if (waiting_) {
        PostMessage(nullptr, WM_NULL, 0, 0);
    }
}

LRESULT Dialog::windowProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
    const BOOL handled = procedure_(dialogHandle_, message, wParam, lParam);
    // Closing a dialog from outside is cancelling it.
    if (!handled && message == WM_CLOSE) {
        sendCommand(IDCANCEL);
    }
    return handled;
}

void Dialog::sendCommand(INT id) {
    if (ended_ || destroying_) {
        return;
    }
    // A handle does not fit the low word of lParam on this platform, so lParam
    // carries only the notification code, BN_CLICKED (0).
    procedure_(dialogHandle_, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// ---------------------------------------------------------------------------

Control* Dialog::control(INT id) {
    for (const auto& control : controls_) {
        if (control->id == id) {
            return control.get();
        }
    }
    return nullptr;
}

Control* Dialog::control(HWND hWnd) {
    for (const auto& control : controls_) {
        if (control->handle == hWnd) {
            return control.get();
        }
    }
    return nullptr;
}

Control* Dialog::control(const QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    for (const auto& control : controls_) {
        if (control->widget == widget) {
            return control.get();
        }
    }
    return nullptr;
}

Control* Dialog::focusControl() {
    return dialogWindow_ ? control(dialogWindow_->focusWidget()) : nullptr;
}

int Dialog::indexOf(const Control* wanted) const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].get() == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool Dialog::canTakeFocus(const Control& control) const {
    return (control.kind == ControlKind::edit || control.kind == ControlKind::pushButton) &&
           control.widget->isEnabled() && !control.widget->isHidden();
}

void Dialog::focus(Control& control) {
    control.widget->setFocus(Qt::OtherFocusReason);
    // Qt reports the change only in an active window; the buttons' look
    // follows the focus all the same.
    showDefaultButton();
}

void Dialog::focusByKeyboard(Control& control) {
    control.widget->setFocus(Qt::TabFocusReason);
    if (control.kind == ControlKind::edit) {
        static_cast<QLineEdit*>(control.widget)->selectAll();
    }
    showDefaultButton();
}

void Dialog::setText(Control& control, const QString& text) {
    switch (control.kind) {
    case ControlKind::text:
        static_cast<QLabel*>(control.widget)->setText(text);
        if (!(control.style & SS_NOPREFIX)) {
            control.mnemonic = mnemonicOf(text);
        }
        break;
    case ControlKind::icon:
        control.iconName = text;
        showIcon(*static_cast<QLabel*>(control.widget), text);
        break;
    case ControlKind::edit:
        static_cast<QLineEdit*>(control.widget)->setText(text);
        break;
    case ControlKind::pushButton:
        static_cast<QPushButton*>(control.widget)->setText(text);
        control.mnemonic = mnemonicOf(text);
        break;
    }
}

QString Dialog::text(const Control& control) const {
    switch (control.kind) {
    case ControlKind::text:
        return static_cast<const QLabel*>(control.widget)->text();
    case ControlKind::icon:
        return control.iconName;
    case ControlKind::edit:
        return static_cast<const QLineEdit*>(control.widget)->text();
    case ControlKind::pushButton:
        return static_cast<const QPushButton*>(control.widget)->text();
    }
    return {};
}

// ---------------------------------------------------------------------------
// The dialog manager

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (destroying_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Claims the dialog's keys before Qt's shortcuts (a label's buddy, a
        // button's mnemonic) can act on them in their own way.
        auto* key = static_cast<QKeyEvent*>(event);
        if (classify(*key) == DialogKey::none) {
            return false;
        }
        key->accept();
        return true;
    }
    case QEvent::KeyPress:
        return handleKey(*static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        showDefaultButton();
        return false;
    case QEvent::Close:
        if (watched != dialogWindow_.get()) {
            return false;
        }
        event->ignore();
        windowProcedure(WM_CLOSE, 0, 0);
        return true;
    default:
        return false;
    }
}

Dialog::DialogKey Dialog::classify(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier) {
            return DialogKey::next;
        }
        return modifiers == Qt::ShiftModifier ? DialogKey::previous : DialogKey::none;
    case Qt::Key_Backtab:
        return modifiers == Qt::ShiftModifier || modifiers == Qt::NoModifier ? DialogKey::previous
                                                                             : DialogKey::none;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return modifiers == Qt::NoModifier ? DialogKey::enter : DialogKey::none;
    case Qt::Key_Escape:
        return modifiers == Qt::NoModifier ? DialogKey::escape : DialogKey::none;
    default:
        break;
    }

    const bool letterOrDigit = (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) ||
                               (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9);
    if (!letterOrDigit) {
        return DialogKey::none;
    }
    // With Alt anywhere; without it where the focus is on a push button,
    // which takes no typing.
    const Control* focus = focusControl();
    const bool onButton = focus && focus->kind == ControlKind::pushButton;
    const bool asMnemonic =
        modifiers == Qt::AltModifier ||
        (onButton && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier));
    if (!asMnemonic) {
        return DialogKey::none;
    }
    return findMnemonic(QChar(key.key()).toLower()) ? DialogKey::mnemonic : DialogKey::none;
}

bool Dialog::handleKey(const QKeyEvent& key) {
    switch (classify(key)) {
    case DialogKey::next:
        moveToTabStop(true);
        return true;
    case DialogKey::previous:
        moveToTabStop(false);
        return true;
    case DialogKey::enter:
        if (const INT id = enterCommand(); id != 0) {
            sendCommand(id);
        }
        return true;
    case DialogKey::escape:
        sendCommand(IDCANCEL);
        return true;
    case DialogKey::mnemonic:
        activateMnemonic(QChar(key.key()).toLower());
        return true;
    case DialogKey::none:
        return false;
    }
    return false;
}

void Dialog::moveToTabStop(bool forward) {
    const int count = static_cast<int>(controls_.size());
    const int current = indexOf(focusControl());
    const int start = current >= 0 ? current : (forward ? -1 : count);
    for (int step = 1; step <= count; ++step) {
        const int i = ((start + (forward ? step : -step)) % count + count) % count;
        if ((controls_[i]->style & WS_TABSTOP) && canTakeFocus(*controls_[i])) {
            focusByKeyboard(*controls_[i]);
            return;
        }
    }
}

// The command of Enter: the focused push button's, else the default push
// button's, else IDOK; 0 (nothing) when that button is disabled.
INT Dialog::enterCommand() {
    const Control* focus = focusControl();
    if (focus && focus->kind == ControlKind::pushButton) {
        return focus->id;
    }
    const INT id = defaultId_ != 0 ? defaultId_ : IDOK;
    const Control* button = control(id);
    if (button && !button->widget->isEnabled()) {
        return 0;
    }
    return id;
}

// Searches from the control after the focus, round to it, as the keyboard
// would go.
Control* Dialog::findMnemonic(QChar letter) {
    const int count = static_cast<int>(controls_.size());
    const int start = indexOf(focusControl());
    for (int step = 1; step <= count; ++step) {
        Control& candidate = *controls_[((start + step) % count + count) % count];
        if (candidate.mnemonic == letter && candidate.widget->isEnabled() &&
            !candidate.widget->isHidden()) {
            return &candidate;
        }
    }
    return nullptr;
}

void Dialog::activateMnemonic(QChar letter) {
    Control* target = findMnemonic(letter);
    if (!target) {
        return;
    }
    if (target->kind == ControlKind::pushButton) {
        sendCommand(target->id);
        return;
    }
    for (int i = indexOf(target) + 1; i < static_cast<int>(controls_.size()); ++i) {
        if (canTakeFocus(*controls_[i])) {
            focusByKeyboard(*controls_[i]);
            return;
        }
    }
}

// The focused push button looks like the default one; elsewhere the
// template's default push button does.
void Dialog::showDefaultButton() {
    const Control* focus = focusControl();
    const bool onButton = focus && focus->kind == ControlKind::pushButton;
    for (const auto& control : controls_) {
        if (control->kind != ControlKind::pushButton) {
            continue;
        }
        const bool looksDefault = onButton ? control.get() == focus : control->id == defaultId_;
        static_cast<QPushButton*>(control->widget)->setDefault(looksDefault);
    }
}

} // namespace pelmar::dialogs
