/*
 * Lets tests steer USER and look at what it holds and shows. The setters write straight into the
 * shared userState(). The getters look a window up by its handle and give zero, an empty value or
 * null when the window, or the icon or menu asked about, does not exist; asking does not create
 * it.
 */
#include "user_testing.h"

#include "icon_presenter.h"
#include "system_menu.h"
#include "user_state.h"

namespace pelmar::testing {

void resetUser() {
    resetUserState();
}

void failRegisterClass(int count) {
    userState().failingRegisterClass = count;
}

void failCreateWindow(int count) {
    userState().failingCreateWindow = count;
}

int registerClassCalls() {
    return userState().registerClassCalls;
}

void watchDefWindowProc(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer) {
    userState().defWindowProcObserver = std::move(observer);
}

bool timerArmed(HWND hWnd, UINT id) {
    return userState().timers.find(hWnd, id) != nullptr;
}

// In milliseconds on the clock of readings().monotonicMilliseconds(). 0 stands for no such timer;
// timerArmed answers that question directly.
std::uint64_t timerDeadline(HWND hWnd, UINT id) {
    const TimerTable::Timer* timer = userState().timers.find(hWnd, id);
    return timer != nullptr ? timer->deadline : 0;
}

void pretendWayland(bool withTray) {
    userState().pretendWayland = true;
    userState().pretendTray = withTray;
}

int iconUpdates(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr && window->icon != nullptr ? window->icon->updates() : 0;
}

QImage shownIcon(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr && window->icon != nullptr ? window->icon->shown() : QImage();
}

std::string trayTip(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr && window->icon != nullptr ? window->icon->tip().toStdString()
                                                        : std::string();
}

int trayTipUpdates(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr && window->icon != nullptr ? window->icon->tipUpdates() : 0;
}

std::string windowToolTip(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr ? window->toolTip.toStdString() : std::string();
}

// Built afresh from the window's present state, so greying follows a minimize or restore. A menu
// that nothing has needed yet gives an empty list. Check marks are not passed on.
std::vector<SystemMenuItem> systemMenuItems(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    if (window == nullptr || window->systemMenu == nullptr) {
        return {};
    }
    std::vector<SystemMenuItem> items;
    for (const MenuItem& item : window->systemMenu->items(*window)) {
        items.push_back({item.id, item.text, item.separator, item.grayed});
    }
    return items;
}

// Stays non-null after the popup has closed, since SystemMenu keeps its QMenu for the next time;
// isVisible tells whether it is open.
QMenu* systemMenuPopup(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr && window->systemMenu != nullptr ? window->systemMenu->shownPopup()
                                                              : nullptr;
}

} // namespace pelmar::testing
