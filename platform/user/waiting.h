// The task's timers while the one thread waits inside a call for something
// outside it, such as a lock another process holds.
#pragma once

#include <QEventLoop>

#include <chrono>
#include <optional>

class QTimer;

namespace pelmar {

// Spends span as the message loop would, but only on the task's timers: a
// timer that comes due is dispatched to its window procedure or callback.
// Input and posted messages wait for the loop, so nothing the user does
// meanwhile re-enters the call that is waiting.
void keepTimersRunning(std::chrono::milliseconds span);

// Sleeps in Qt's event loop until an event that flags let through arrives or
// wait runs out (without a wait, until an event); wake is the timer that
// ends the wait. Without an application there are no events and the wait is
// slept through. False when nothing could ever arrive: no application and
// no wait.
bool waitForEvents(std::optional<std::chrono::milliseconds> wait,
                   QEventLoop::ProcessEventsFlags flags, QTimer& wake);

} // namespace pelmar
