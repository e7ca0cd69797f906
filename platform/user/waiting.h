// The task's timers while the one thread waits inside a call for something
// outside it, such as a lock another process holds.
#pragma once

#include <chrono>

namespace pelmar {

// Spends span as the message loop would, but only on the task's timers: a
// timer that comes due is dispatched to its window procedure or callback.
// Input and posted messages wait for the loop, so nothing the user does
// meanwhile re-enters the call that is waiting.
void keepTimersRunning(std::chrono::milliseconds span);

} // namespace pelmar
