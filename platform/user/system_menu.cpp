#include "system_menu.h"

#include "messages.h"
#include "user_state.h"

#include "x11_events.h"

#include <QAction>
#include <QMenu>
#include <QString>

namespace pelmar {

namespace {

constexpr UINT supportedFlags = MF_STRING | MF_GRAYED | MF_DISABLED | MF_SEPARATOR;
// Restore, Move, Size, Minimize, Maximize, a separator and Close.
constexpr std::size_t standardItemCount = 7;

MenuItem command(UINT id, const char* text, bool grayed) {
    return {id, text, false, grayed};
}

} // namespace

// Keeps the open popup from closing when the window manager moves the
// keyboard focus while the popup holds the keyboard: the popup closes as
// menus do, by a choice, a click elsewhere or Escape.
class SystemMenu::KeptOpen {
    GrabbedFocusKeeper keeper_;
};

SystemMenu::SystemMenu(HWND owner)
    : owner_(owner), menuHandle_(reinterpret_cast<HMENU>(newHandleValue())) {}

SystemMenu::~SystemMenu() = default;

bool SystemMenu::append(UINT flags, UINT id, LPCSTR text) {
    if ((flags & ~supportedFlags) != 0) {
        return false;
    }
    if (flags & MF_SEPARATOR) {
        appended_.push_back({0, {}, true, false});
        return true;
    }
    if (text == nullptr) {
        return false;
    }
    appended_.push_back({id, text, false, (flags & (MF_GRAYED | MF_DISABLED)) != 0});
    return true;
}

int SystemMenu::check(UINT item, UINT flags) {
    MenuItem* found = nullptr;
    if (flags & MF_BYPOSITION) {
        // The standard items come first and are never checked.
        const std::size_t position = item;
        if (position >= standardItemCount && position - standardItemCount < appended_.size()) {
            found = &appended_[position - standardItemCount];
        }
    } else {
        for (MenuItem& appended : appended_) {
            if (!appended.separator && appended.id == item) {
                found = &appended;
                break;
            }
        }
    }
    if (found == nullptr || found->separator) {
        return -1;
    }
    const int before = found->checked ? MF_CHECKED : MF_UNCHECKED;
    found->checked = (flags & MF_CHECKED) != 0;
    return before;
}

std::vector<MenuItem> SystemMenu::items(const Window& window) const {
    const bool minimized = window.state == ShowState::minimized;
    const bool maximized = window.state == ShowState::maximized;
    const bool normal = window.state == ShowState::normal;
    // A minimized window is an icon in the taskbar or tray: it cannot be
    // moved or sized there.
    std::vector<MenuItem> all{
        command(SC_RESTORE, "&Restore", normal),
        command(SC_MOVE, "&Move", !normal),
        command(SC_SIZE, "&Size", !normal || !(window.style & WS_THICKFRAME)),
        command(SC_MINIMIZE, "Mi&nimize", minimized || !(window.style & WS_MINIMIZEBOX)),
        command(SC_MAXIMIZE, "Ma&ximize", maximized || !(window.style & WS_MAXIMIZEBOX)),
        {0, {}, true, false},
        command(SC_CLOSE, "&Close", false),
    };
    all.insert(all.end(), appended_.begin(), appended_.end());
    return all;
}

void SystemMenu::popup(const Window& window, const QPoint& globalPosition) {
    if (menu_ == nullptr) {
        menu_ = std::make_unique<QMenu>();
        QObject::connect(menu_.get(), &QMenu::aboutToHide, [this] { keptOpen_.reset(); });
    }
    menu_->clear();
    for (const MenuItem& item : items(window)) {
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromLocal8Bit(item.text.c_str()));
        action->setEnabled(!item.grayed);
        // Only a checked item shows a box, as a menu of Windows shows a mark.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        const HWND target = owner_;
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, menu_.get(),
                         [target, id] { postInputToQueue(target, WM_SYSCOMMAND, id, 0); });
    }
    keptOpen_ = std::make_unique<KeptOpen>();
    menu_->popup(globalPosition);
}

void SystemMenu::closePopup() {
    if (menu_ != nullptr) {
        menu_->hide();
    }
}

SystemMenu* findSystemMenu(HMENU hMenu) {
    for (auto& [handle, window] : userState().windows) {
        if (window->systemMenu != nullptr && window->systemMenu->handle() == hMenu) {
            return window->systemMenu.get();
        }
    }
    return nullptr;
}

void openSystemMenu(HWND hWnd, QPoint globalPosition) {
    Window* window = findWindow(hWnd);
    if (window == nullptr || !(window->style & WS_SYSMENU) || !window->enabled) {
        return;
    }
    if (window->systemMenu == nullptr) {
        window->systemMenu = std::make_unique<SystemMenu>(hWnd);
    }
    window->systemMenu->popup(*window, globalPosition);
}

} // namespace pelmar
