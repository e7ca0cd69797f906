// The test-only interface of the layer: its seams and GDI's failing
// allocations, installed the first time a test asks for one, and what tests
// read of USER's and GDI's state.
#include "gdi_objects.h"
#include "user_testing.h"

#include "icon_presenter.h"
#include "object_table.h"
#include "seams.h"
#include "system_menu.h"
#include "user_state.h"
#include "window_state.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace pelmar {

namespace {

class TestSeams final : public Seams {
public:
    bool failRegisterClass() override {
        ++registerClassCalls;
        return takeOne(failingRegisterClass);
    }
    bool failCreateWindow() override { return takeOne(failingCreateWindow); }
    void defWindowProcCalled(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (defWindowProcObserver) {
            defWindowProcObserver(hWnd, message, wParam, lParam);
        }
    }

    std::optional<bool> pretendWayland() const override { return pretendedWayland; }

    void resetUser() {
        pretendedWayland.reset();
        failingRegisterClass = 0;
        failingCreateWindow = 0;
        registerClassCalls = 0;
        defWindowProcObserver = nullptr;
    }

    int failingRegisterClass = 0;
    int failingCreateWindow = 0;
    int registerClassCalls = 0;
    std::function<void(HWND, UINT, WPARAM, LPARAM)> defWindowProcObserver;
    std::optional<bool> pretendedWayland;

private:
    static bool takeOne(int& pending) {
        if (pending <= 0) {
            return false;
        }
        --pending;
        return true;
    }
};

TestSeams& seams() {
    static TestSeams installed;
    installedSeams() = &installed;
    return installed;
}

// GDI's ids from the layer's own allocator, but for the requests a test
// makes fail.
class FailingGdiAllocations final : public gdi::IdAllocator {
public:
    // The allocator the requests that succeed are handed on to.
    void wrap(std::unique_ptr<gdi::IdAllocator> real) { real_ = std::move(real); }
    // After `after` more ids, the next n requests are refused; n = 0 cancels.
    void failNext(int n, int after) {
        failing_ = std::max(n, 0);
        successesFirst_ = failing_ > 0 ? std::max(after, 0) : 0;
    }

    std::optional<gdi::ObjectId> allocate() override {
        if (successesFirst_ > 0) {
            --successesFirst_;
        } else if (failing_ > 0) {
            --failing_;
            return std::nullopt;
        }
        return real_->allocate();
    }

private:
    std::unique_ptr<gdi::IdAllocator> real_;
    int successesFirst_ = 0;
    int failing_ = 0;
};

// Installed in the object table in place of its allocator, which it keeps
// and hands the requests on to.
FailingGdiAllocations& failingGdiAllocations() {
    static FailingGdiAllocations& installed = []() -> FailingGdiAllocations& {
        auto failing = std::make_unique<FailingGdiAllocations>();
        FailingGdiAllocations& kept = *failing;
        kept.wrap(gdi::ObjectTable::instance().replaceAllocator(std::move(failing)));
        return kept;
    }();
    return installed;
}

} // namespace

GdiCounts liveGdiObjects() {
    const auto& table = gdi::ObjectTable::instance();
    return GdiCounts{table.liveCount<gdi::DeviceContext>(), table.liveCount<gdi::Bitmap>(),
                     table.liveCount<gdi::Brush>(), table.liveCount<gdi::Pen>()};
}

void failNextGdiAllocations(int n, int after) {
    failingGdiAllocations().failNext(n, after);
}

} // namespace pelmar

namespace pelmar::testing {

void resetUser() {
    resetUserState();
    seams().resetUser();
}

void failRegisterClass(int count) {
    seams().failingRegisterClass = count;
}

void failCreateWindow(int count) {
    seams().failingCreateWindow = count;
}

int registerClassCalls() {
    return seams().registerClassCalls;
}

void watchDefWindowProc(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer) {
    seams().defWindowProcObserver = std::move(observer);
}

bool timerArmed(HWND hWnd, UINT id) {
    return userState().timers.find(hWnd, id) != nullptr;
}

std::uint64_t timerDeadline(HWND hWnd, UINT id) {
    const TimerTable::Timer* timer = userState().timers.find(hWnd, id);
    return timer != nullptr ? timer->deadline : 0;
}

void pretendWayland(bool withTray) {
    seams().pretendedWayland = withTray;
}

void pretendTrayChange(bool withTray) {
    seams().pretendedWayland = withTray;
    std::vector<HWND> handles;
    for (const auto& [handle, window] : userState().windows) {
        handles.push_back(handle);
    }
    for (HWND handle : handles) {
        minimizedPlaceChanged(handle);
    }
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

QMenu* systemMenuPopup(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr && window->systemMenu != nullptr ? window->systemMenu->shownPopup()
                                                              : nullptr;
}

namespace {

IconPresenter* presenterOf(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr ? window->icon.get() : nullptr;
}

} // namespace

void trayClick(HWND hWnd) {
    if (IconPresenter* icon = presenterOf(hWnd)) {
        icon->clicks().click();
    }
}

void trayClickIntervalPassed(HWND hWnd) {
    if (IconPresenter* icon = presenterOf(hWnd)) {
        icon->clicks().intervalPassed();
    }
}

void trayContextRequest(HWND hWnd) {
    if (IconPresenter* icon = presenterOf(hWnd)) {
        icon->clicks().contextRequest();
    }
}

void trayActivate(HWND hWnd) {
    if (IconPresenter* icon = presenterOf(hWnd)) {
        icon->activated();
    }
}

} // namespace pelmar::testing
