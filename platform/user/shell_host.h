// What USER offers the desktop shell (platform/shell) about one window, and
// what the shell tells USER back. The shell sees USER through this header
// alone: it knows nothing of USER's tables, queue or menus, and USER
// implements the interface for each window whose icon the shell presents.
#pragma once

#include "windows.h"

#include <QPoint>
#include <QString>

#include <vector>

namespace pelmar {

enum class ShowState { normal, minimized, maximized };

// An entry of the window's system menu as a tray shows it.
struct TrayMenuEntry {
    unsigned command = 0;
    QString text; // with '&' before the mnemonic
    bool separator = false;
    bool enabled = true;
    bool checked = false;

    bool operator==(const TrayMenuEntry&) const = default;
};

class ShellHost {
public:
    virtual ~ShellHost() = default;

    virtual HWND handle() const = 0;
    // Whether the window still exists and takes input (it is not disabled
    // under a modal dialog).
    virtual bool enabled() const = 0;
    // Its state; normal once it no longer exists.
    virtual ShowState state() const = 0;
    // Its system menu as it would be shown now, every entry greyed while the
    // window takes no input; none without a system menu.
    virtual std::vector<TrayMenuEntry> menuEntries() = 0;
    // The user chose an entry of the menu: the window gets its WM_SYSCOMMAND.
    virtual void choose(unsigned command) = 0;
    // Opens the system menu at a point of the screen.
    virtual void openSystemMenu(QPoint globalPosition) = 0;
    // Whether the window's system menu is open on the screen now.
    virtual bool systemMenuOpen() const = 0;
    // A minimized window is restored, any other brought to the front; a
    // window that takes no input is left as it is.
    virtual void restoreOrRaise() = 0;
    // Where a minimized window can be seen changed (a tray came or went).
    virtual void minimizedPlaceChanged() = 0;
    // Posts the window a message of the shell's (a tray item's callback
    // message); a window that no longer exists gets none.
    virtual void post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

} // namespace pelmar
