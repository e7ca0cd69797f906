// A window's system menu: the standard commands, the items the program
// appends, and the popup that shows them.
#pragma once

#include "windows.h"

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPoint;

namespace pelmar {

struct Window;

struct MenuItem {
    UINT id = 0;
    std::string text; // with '&' before the mnemonic
    bool separator = false;
    bool grayed = false;
    bool checked = false;
};

class SystemMenu {
public:
    explicit SystemMenu(HWND owner);
    ~SystemMenu();

    HMENU handle() const { return menuHandle_; }
    HWND owner() const { return owner_; }
    // MF_STRING and MF_SEPARATOR items, MF_GRAYED or MF_DISABLED; false for
    // anything else (pop-ups, bitmaps, owner-drawn and checked items).
    bool append(UINT flags, UINT id, LPCSTR text);
    void revert() { appended_.clear(); }
    // Gives an appended item, by command or by position among all items, a
    // check mark or takes it away; MF_CHECKED or MF_UNCHECKED as it was, or
    // -1 for no such item.
    int check(UINT item, UINT flags);

    // Every item as it would be shown for the window now, the standard ones
    // greyed where they do not apply.
    std::vector<MenuItem> items(const Window& window) const;
    // Opens the popup; a choice is posted to the window as WM_SYSCOMMAND.
    void popup(const Window& window, const QPoint& globalPosition);
    QMenu* shownPopup() const { return menu_.get(); }
    void closePopup();

private:
    class KeptOpen;

    HWND owner_;
    HMENU menuHandle_;
    std::vector<MenuItem> appended_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<KeptOpen> keptOpen_;
};

SystemMenu* findSystemMenu(HMENU hMenu);

// Opens the window's system menu at a point of the screen, unless the window
// has none or takes no input.
void openSystemMenu(HWND hWnd, QPoint globalPosition);

} // namespace pelmar
