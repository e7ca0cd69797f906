/*
 * Holds a task's posted messages, quit code and timers, without waiting or dispatching anything
 * itself. Messages and timers are both drawn through a MessageFilter, while the quit code lies
 * apart and no filter applies to it. The timers never read a clock: the caller passes the time in.
 * expire marks the timers that have come due and takeDue turns one mark into a WM_TIMER, so expire
 * has to run first for a passed deadline to yield a message.
 */
#include "message_queue.h"

#include <algorithm>

namespace pelmar {

bool MessageFilter::accepts(HWND hWnd, UINT message) const {
    if (window != nullptr && hWnd != window) {
        return false;
    }
    // Otherwise the range includes both ends, and a first above last, such as 5 and 0, accepts
    // nothing.
    if (first == 0 && last == 0) {
        return true;
    }
    return message >= first && message <= last;
}

std::optional<MSG> PostedQueue::take(const MessageFilter& filter) {
    auto found = std::find_if(messages_.begin(), messages_.end(), [&](const Posted& posted) {
        return filter.accepts(posted.msg.hwnd, posted.msg.message);
    });
    if (found == messages_.end()) {
        return std::nullopt;
    }
    MSG msg = found->msg;
    messages_.erase(found);
    return msg;
}

void PostedQueue::postInput(const MSG& msg) {
    // Only entries marked as input count as repeats, so an equal message added by post does not
    // hold this one back. Time and pointer position are not compared; the waiting entry keeps its
    // own.
    const bool waiting = std::any_of(messages_.begin(), messages_.end(), [&](const Posted& other) {
        return other.input && other.msg.hwnd == msg.hwnd && other.msg.message == msg.message &&
               other.msg.wParam == msg.wParam && other.msg.lParam == msg.lParam;
    });
    if (!waiting) {
        messages_.push_back({msg, true});
    }
}

void PostedQueue::postLatest(const MSG& msg) {
    auto waiting = std::find_if(messages_.begin(), messages_.end(), [&](const Posted& other) {
        return other.msg.hwnd == msg.hwnd && other.msg.message == msg.message;
    });
    if (waiting == messages_.end()) {
        messages_.push_back({msg, false});
        return;
    }
    // The entry keeps its place in the queue, so a stream of updates cannot push it behind
    // messages posted later.
    waiting->msg.wParam = msg.wParam;
    waiting->msg.lParam = msg.lParam;
    waiting->msg.time = msg.time;
    waiting->msg.pt = msg.pt;
}

void PostedQueue::forgetWindow(HWND hWnd) {
    std::erase_if(messages_, [hWnd](const Posted& posted) { return posted.msg.hwnd == hWnd; });
}

void PostedQueue::forgetInput(HWND hWnd) {
    std::erase_if(messages_,
                  [hWnd](const Posted& posted) { return posted.input && posted.msg.hwnd == hWnd; });
}

void PostedQueue::clear() {
    messages_.clear();
    quitCode_.reset();
}

std::optional<INT> PostedQueue::takeQuit() {
    std::optional<INT> code = quitCode_;
    quitCode_.reset();
    return code;
}

UINT TimerTable::set(HWND hWnd, UINT id, UINT elapse, FARPROC callback, std::uint64_t now) {
    // A windowless id that names no existing timer is replaced by the lowest free one from 1 up:
    // asking for 7 in an empty table returns 1. The caller needs the returned id to kill the
    // timer.
    if (hWnd == nullptr && lookup(nullptr, id) == timers_.end()) {
        id = unusedTaskTimerId();
    }
    // An elapse below 10, zero included, becomes 10. expire divides by the interval, so it must
    // never be zero.
    const std::uint64_t interval = std::max<std::uint64_t>(elapse, minimumInterval);
    auto existing = lookup(hWnd, id);
    Timer& timer = existing != timers_.end() ? *existing : timers_.emplace_back();
    timer.window = hWnd;
    timer.id = id;
    timer.interval = interval;
    timer.deadline = now + interval;
    timer.due = false;
    timer.callback = callback;
    return id;
}

bool TimerTable::kill(HWND hWnd, UINT id) {
    auto found = lookup(hWnd, id);
    if (found == timers_.end()) {
        return false;
    }
    timers_.erase(found);
    return true;
}

void TimerTable::forgetWindow(HWND hWnd) {
    std::erase_if(timers_, [hWnd](const Timer& timer) { return timer.window == hWnd; });
}

void TimerTable::clear() {
    timers_.clear();
}

void TimerTable::expire(std::uint64_t now) {
    for (Timer& timer : timers_) {
        if (timer.deadline > now) {
            continue;
        }
        timer.due = true;
        // Ticks missed while the task was busy are not made up for.
        const std::uint64_t late = now - timer.deadline;
        // The new deadline lies after now and stays on the timer's own beat. With deadline 100,
        // interval 30 and now 175, late is 75, so three intervals are added and the next deadline
        // is 190.
        timer.deadline += (late / timer.interval + 1) * timer.interval;
    }
}

std::optional<MSG> TimerTable::takeDue(const MessageFilter& filter) {
    // Timers are tried in the order they were added, not by deadline. Clearing due lets the next
    // expiry queue another WM_TIMER.
    for (Timer& timer : timers_) {
        if (timer.due && filter.accepts(timer.window, WM_TIMER)) {
            timer.due = false;
            MSG msg{};
            msg.hwnd = timer.window;
            msg.message = WM_TIMER;
            msg.wParam = timer.id;
            return msg;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> TimerTable::nextDeadline() const {
    std::optional<std::uint64_t> next;
    for (const Timer& timer : timers_) {
        // A due timer is skipped because its message already waits. The result is empty when there
        // are no timers or all are due.
        if (!timer.due && (!next || timer.deadline < *next)) {
            next = timer.deadline;
        }
    }
    return next;
}

// Also counts deadlines that expire has not marked yet, and changes nothing.
bool TimerTable::anyDue(std::uint64_t now) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [now](const Timer& timer) { return timer.due || timer.deadline <= now; });
}

const TimerTable::Timer* TimerTable::find(HWND hWnd, UINT id) const {
    auto found = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
        return timer.window == hWnd && timer.id == id;
    });
    // The pointer holds only until the table next changes, since adding or erasing timers can move
    // them.
    return found == timers_.end() ? nullptr : &*found;
}

std::vector<TimerTable::Timer>::iterator TimerTable::lookup(HWND hWnd, UINT id) {
    return std::find_if(timers_.begin(), timers_.end(),
                        [&](const Timer& timer) { return timer.window == hWnd && timer.id == id; });
}

UINT TimerTable::unusedTaskTimerId() const {
    UINT id = 1;
    while (find(nullptr, id) != nullptr) {
        ++id;
    }
    return id;
}

} // namespace pelmar
