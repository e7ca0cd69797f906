/*
 * Answers the shell's questions about one window and carries its requests back. The host holds
 * just the handle and looks the window up when asked, so it may outlive the window: the answers
 * then fall back to disabled, normal or empty. Menu choices and restoring are posted as
 * WM_SYSCOMMAND and reach the window through its queue, while raising it and opening its menu
 * happen at once.
 */
#include "window_host.h"

#include "messages.h"
#include "system_menu.h"
#include "user_state.h"
#include "window_state.h"

#include <QMenu>
#include <QWidget>

namespace pelmar {

namespace {

class WindowHost final : public ShellHost {
public:
    explicit WindowHost(HWND hWnd) : handle_(hWnd) {}

    HWND handle() const override { return handle_; }

    bool enabled() const override {
        const Window* window = findWindow(handle_);
        return window != nullptr && window->enabled;
    }

    ShowState state() const override {
        const Window* window = findWindow(handle_);
        return window != nullptr ? window->state : ShowState::normal;
    }

    std::vector<TrayMenuEntry> menuEntries() override {
        Window* window = findWindow(handle_);
        if (window == nullptr || !(window->style & WS_SYSMENU)) {
            return {};
        }
        // Made on first need, as the free openSystemMenu does, and kept by the window, so both
        // show the same appended items.
        if (window->systemMenu == nullptr) {
            window->systemMenu = std::make_unique<SystemMenu>(handle_);
        }
        std::vector<TrayMenuEntry> entries;
        for (const MenuItem& item : window->systemMenu->items(*window)) {
            // A disabled window disables every entry, even Close, which items() itself does not
            // grey.
            entries.push_back({item.id, QString::fromLocal8Bit(item.text.c_str()), item.separator,
                               !item.grayed && window->enabled, item.checked});
        }
        return entries;
    }

    void choose(unsigned command) override { postInputToQueue(handle_, WM_SYSCOMMAND, command, 0); }

    void openSystemMenu(QPoint globalPosition) override {
        if (enabled()) {
            // Qualified because the member of the same name hides the free function.
            pelmar::openSystemMenu(handle_, globalPosition);
        }
    }

    bool systemMenuOpen() const override {
        const Window* window = findWindow(handle_);
        const QMenu* shown = window != nullptr && window->systemMenu != nullptr
                                 ? window->systemMenu->shownPopup()
                                 : nullptr;
        // SystemMenu keeps its QMenu after it closes, so a non-null pointer alone does not mean
        // open.
        return shown != nullptr && shown->isVisible();
    }

    void restoreOrRaise() override {
        const Window* window = findWindow(handle_);
        if (window == nullptr || !window->enabled) {
            return;
        }
        if (window->state == ShowState::minimized) {
            // Posted rather than done here, so the window gets it just as it gets Restore chosen
            // from its menu.
            postInputToQueue(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        } else if (QWidget* widget = window->widget()) {
            widget->raise();
            widget->activateWindow();
        }
    }

    void minimizedPlaceChanged() override { pelmar::minimizedPlaceChanged(handle_); }

    void post(UINT message, WPARAM wParam, LPARAM lParam) override {
        postToQueue(handle_, message, wParam, lParam);
    }

private:
    HWND handle_;
};

} // namespace

std::unique_ptr<ShellHost> makeShellHost(HWND hWnd) {
    return std::make_unique<WindowHost>(hWnd);
}

} // namespace pelmar
