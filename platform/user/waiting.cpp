#include "waiting.h"

#include "readings.h"
#include "user_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace pelmar {

namespace {

constexpr auto kNoInput = QEventLoop::ExcludeUserInputEvents;

void dispatchDueTimers() {
    UserState& state = userState();
    state.timers.expire(readings().monotonicMilliseconds());
    while (auto msg = state.timers.takeDue(MessageFilter{})) {
        msg->time = GetTickCount();
        DispatchMessage(&*msg);
    }
}

// Sleeps until Qt has something other than input or the clock reaches
// until.
void sleepUntil(std::uint64_t until) {
    const std::uint64_t now = readings().monotonicMilliseconds();
    if (now >= until) {
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    waitForEvents(std::chrono::milliseconds(until - now), kNoInput, wake);
}

} // namespace

bool waitForEvents(std::optional<std::chrono::milliseconds> wait,
                   QEventLoop::ProcessEventsFlags flags, QTimer& wake) {
    if (QCoreApplication::instance() == nullptr) {
        if (!wait) {
            return false;
        }
        std::this_thread::sleep_for(*wait);
        return true;
    }
    if (wait) {
        wake.start(*wait);
    }
    QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    wake.stop();
    return true;
}

void keepTimersRunning(std::chrono::milliseconds span) {
    SystemReadings& clock = readings();
    const std::uint64_t deadline =
        clock.monotonicMilliseconds() + static_cast<std::uint64_t>(span.count());
    if (clock.skipIdleTimeTo(deadline)) {
        // A clock that can be moved on (a test's) is now at the end of the
        // span; the span still passes for real, for the other process's
        // sake, and the timers that came due run.
        std::this_thread::sleep_for(span);
        dispatchDueTimers();
        return;
    }
    for (;;) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(kNoInput);
        }
        dispatchDueTimers();
        const std::uint64_t now = clock.monotonicMilliseconds();
        if (now >= deadline) {
            return;
        }
        const auto next = userState().timers.nextDeadline();
        sleepUntil(next && *next < deadline ? *next : deadline);
    }
}

} // namespace pelmar
