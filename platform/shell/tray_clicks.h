// How clicks on a tray icon become actions, the same for every tray: a
// single click acts only once the double-click interval has passed without a
// second one; a double click and a context request act at once.
#pragma once

#include <QTimer>

#include <functional>

namespace pelmar {

class TrayClicks {
public:
    struct Actions {
        std::function<void()> single;      // a click not followed by another
        std::function<void()> doubleClick; // two clicks within the interval
        std::function<void()> context;     // right click, or the tray's context request
    };

    explicit TrayClicks(Actions actions);

    // A press and release of the primary button on the icon.
    void click();
    // The tray's context-menu request.
    void contextRequest();
    // The double-click interval ran out after a click (the timer calls it).
    void intervalPassed();

    bool waitingForSecondClick() const { return pending_; }

private:
    Actions actions_;
    QTimer waiting_;
    bool pending_ = false;
};

} // namespace pelmar
