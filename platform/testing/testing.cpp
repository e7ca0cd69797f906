// The test-only interface of the layer: USER's parts and GDI's allocator
// with requests that fail or are watched, each put in front of the layer's
// own the first time a test asks for it; the places a window's icon is sent
// to, recorded on the way; the desktop a test pretends to be on; and what
// tests read of USER's and GDI's state.
#include "gdi_objects.h"
#include "user_testing.h"

#include "desktop.h"
#include "icon_places.h"
#include "icon_presenter.h"
#include "object_table.h"
#include "system_menu.h"
#include "user_state.h"
#include "window_parts.h"
#include "window_state.h"
#include "window_widget.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelmar {

namespace {

// Takes one of pending, if any are left.
bool takeOne(int& pending) {
    if (pending <= 0) {
        return false;
    }
    --pending;
    return true;
}

// The class table USER uses, but for the registrations a test makes fail;
// it counts the registrations that reach the table.
class FailingClassTable final : public ClassTable {
public:
    void wrap(std::unique_ptr<ClassTable> real) { real_ = std::move(real); }

    ATOM add(std::shared_ptr<WindowClass> windowClass) override {
        ++calls;
        return takeOne(failing) ? ATOM{0} : real_->add(std::move(windowClass));
    }
    std::shared_ptr<const WindowClass> find(const std::string& name) const override {
        return real_->find(name);
    }
    void clear() override { real_->clear(); }

    int failing = 0;
    int calls = 0;

private:
    std::unique_ptr<ClassTable> real_;
};

// USER's own widgets, but none for the windows a test makes fail.
class FailingWidgetMaker final : public WidgetMaker {
public:
    void wrap(std::unique_ptr<WidgetMaker> real) { real_ = std::move(real); }

    std::unique_ptr<WindowWidget> make(HWND hWnd) override {
        return takeOne(failing) ? nullptr : real_->make(hWnd);
    }

    int failing = 0;

private:
    std::unique_ptr<WidgetMaker> real_;
};

// USER's default window procedure, with a test's observer shown every
// message first.
class WatchedDefaultProcedure final : public DefaultProcedure {
public:
    void wrap(std::unique_ptr<DefaultProcedure> real) { real_ = std::move(real); }

    LRESULT handle(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (observer) {
            observer(hWnd, message, wParam, lParam);
        }
        return real_->handle(hWnd, message, wParam, lParam);
    }

    std::function<void(HWND, UINT, WPARAM, LPARAM)> observer;

private:
    std::unique_ptr<DefaultProcedure> real_;
};

// What a window's icon places were sent: how many pictures and the last,
// every tip in order, and whether a tray was last told to show the icon.
struct SentIcon {
    int images = 0;
    QImage lastImage;
    std::vector<std::string> tips;
    bool shown = false;
};

// What each window's icon places were sent, kept until the next reset, so
// that a test may read it after the window is gone.
std::map<HWND, std::shared_ptr<SentIcon>>& recordedIcons() {
    static std::map<HWND, std::shared_ptr<SentIcon>> byWindow;
    return byWindow;
}

// A window's icon places, recording what is sent before handing it on.
class RecordedPlaces final : public IconPlaces {
public:
    RecordedPlaces(HWND hWnd, std::unique_ptr<IconPlaces> real)
        : sent_(std::make_shared<SentIcon>()), real_(std::move(real)) {
        recordedIcons()[hWnd] = sent_;
    }

    void setImage(const QImage& image) override {
        ++sent_->images;
        sent_->lastImage = image.copy();
        real_->setImage(image);
    }
    void setTip(const QString& text, const QString& summary) override {
        sent_->tips.push_back(text.toStdString());
        real_->setTip(text, summary);
    }
    void setShown(bool shown) override {
        sent_->shown = shown;
        real_->setShown(shown);
    }

private:
    std::shared_ptr<SentIcon> sent_;
    std::unique_ptr<IconPlaces> real_;
};

// The shell's places, each window's recorded.
class RecordingPlacesMaker final : public IconPlacesMaker {
public:
    void wrap(std::unique_ptr<IconPlacesMaker> real) { real_ = std::move(real); }

    std::unique_ptr<IconPlaces> make(HWND hWnd, const DesktopIcon& desktop) override {
        return std::make_unique<RecordedPlaces>(hWnd, real_->make(hWnd, desktop));
    }

private:
    std::unique_ptr<IconPlacesMaker> real_;
};

// A desktop that shows no window icons, whatever Qt's platform is: Wayland,
// with or without a tray, or an X server with no window manager.
class PretendedWayland final : public Desktop {
public:
    explicit PretendedWayland(bool withTray) : withTray(withTray) {}
    bool showsWindowIcons() const override { return false; }
    bool trayShows(const NotifierItem& /*item*/) const override { return withTray; }
    bool windowManagerRuns() const override { return windowManager; }

    bool withTray;
    bool windowManager = true;
};

// Puts a new Wrapper in place of the part replace installs, handing it the
// part it replaced.
template <typename Wrapper, typename Part>
Wrapper& inFrontOf(std::unique_ptr<Part> (*replace)(std::unique_ptr<Part>)) {
    auto wrapper = std::make_unique<Wrapper>();
    Wrapper& kept = *wrapper;
    kept.wrap(replace(std::move(wrapper)));
    return kept;
}

// Each wrapper is installed the first time a test asks for it, and stays.
FailingClassTable& failingClassTable() {
    static FailingClassTable& installed = inFrontOf<FailingClassTable>(replaceClassTable);
    return installed;
}

FailingWidgetMaker& failingWidgetMaker() {
    static FailingWidgetMaker& installed = inFrontOf<FailingWidgetMaker>(replaceWidgetMaker);
    return installed;
}

WatchedDefaultProcedure& watchedDefaultProcedure() {
    static WatchedDefaultProcedure& installed =
        inFrontOf<WatchedDefaultProcedure>(replaceDefaultProcedure);
    return installed;
}

// Installed at the first reset, before a test makes windows: a window made
// earlier is not recorded.
void recordIconPlaces() {
    [[maybe_unused]] static const RecordingPlacesMaker& installed =
        inFrontOf<RecordingPlacesMaker>(replaceIconPlacesMaker);
}

// What the window's icon places were sent; nothing for a window not recorded.
const SentIcon& sentIcon(HWND hWnd) {
    static const SentIcon nothing;
    const auto found = recordedIcons().find(hWnd);
    return found != recordedIcons().end() ? *found->second : nothing;
}

// The desktop a test pretends to be on, or null for the real one, which is
// kept meanwhile.
struct PretendedDesktop {
    PretendedWayland* pretended = nullptr;
    std::unique_ptr<Desktop> real;
};

PretendedDesktop& pretendedDesktop() {
    static PretendedDesktop desktop;
    return desktop;
}

void pretendOnWayland(bool withTray) {
    PretendedDesktop& desktop = pretendedDesktop();
    if (desktop.pretended != nullptr) {
        desktop.pretended->withTray = withTray;
        return;
    }
    auto pretended = std::make_unique<PretendedWayland>(withTray);
    desktop.pretended = pretended.get();
    desktop.real = replaceDesktop(std::move(pretended));
}

void stopPretending() {
    PretendedDesktop& desktop = pretendedDesktop();
    if (desktop.pretended != nullptr) {
        replaceDesktop(std::move(desktop.real));
        desktop.pretended = nullptr;
    }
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
    recordIconPlaces();
    resetUserState();
    recordedIcons().clear();
    stopPretending();
    failingClassTable().failing = 0;
    failingClassTable().calls = 0;
    failingWidgetMaker().failing = 0;
    watchedDefaultProcedure().observer = nullptr;
}

void failRegisterClass(int count) {
    failingClassTable().failing = count;
}

void failCreateWindow(int count) {
    failingWidgetMaker().failing = count;
}

int registerClassCalls() {
    return failingClassTable().calls;
}

void watchDefWindowProc(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer) {
    watchedDefaultProcedure().observer = std::move(observer);
}

bool timerArmed(HWND hWnd, UINT id) {
    return userState().timers.find(hWnd, id) != nullptr;
}

std::uint64_t timerDeadline(HWND hWnd, UINT id) {
    const TimerTable::Timer* timer = userState().timers.find(hWnd, id);
    return timer != nullptr ? timer->deadline : 0;
}

void pretendWayland(bool withTray) {
    pretendOnWayland(withTray);
}

void pretendNoWindowManager() {
    pretendOnWayland(false);
    pretendedDesktop().pretended->windowManager = false;
}

void pretendWindowShown(HWND hWnd) {
    if (const QWidget* widget = widgetOfWindow(hWnd)) {
        windowSystemShowed(static_cast<std::uint32_t>(widget->internalWinId()));
    }
}

void pretendTrayChange(bool withTray) {
    pretendOnWayland(withTray);
    std::vector<HWND> handles;
    for (const auto& [handle, window] : userState().windows) {
        handles.push_back(handle);
    }
    for (HWND handle : handles) {
        minimizedPlaceChanged(handle);
    }
}

int iconUpdates(HWND hWnd) {
    return sentIcon(hWnd).images;
}

QImage shownIcon(HWND hWnd) {
    return sentIcon(hWnd).lastImage;
}

std::vector<std::string> trayTips(HWND hWnd) {
    return sentIcon(hWnd).tips;
}

std::string trayTip(HWND hWnd) {
    const std::vector<std::string>& tips = sentIcon(hWnd).tips;
    return tips.empty() ? std::string() : tips.back();
}

bool trayShown(HWND hWnd) {
    return sentIcon(hWnd).shown;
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
        items.push_back({item.id, item.text, item.separator, item.grayed, item.checked});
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
