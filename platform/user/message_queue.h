// The task's message queue: posted messages, the quit request and the
// timers. The order in which GetMessage draws on them lives in messages.cpp.
#pragma once

#include "windows.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace pelmar {

// Which messages one GetMessage call accepts.
struct MessageFilter {
    HWND window = nullptr; // null: every window of the task and the task's own messages
    UINT first = 0;        // first and last both 0: every message
    UINT last = 0;

    bool accepts(HWND hWnd, UINT message) const;
};

class PostedQueue {
public:
    void post(const MSG& msg) { messages_.push_back({msg, false}); }
    // Posts what the user did to a window (a menu choice, a key, a click),
    // unless the same input still waits for it: a burst of the same choice
    // is one choice.
    void postInput(const MSG& msg);
    // Posts msg, or, while the same message for the same window still
    // waits, gives that one msg's parameters: only the latest counts (the
    // pointer's position).
    void postLatest(const MSG& msg);
    // Takes the oldest message the filter accepts.
    std::optional<MSG> take(const MessageFilter& filter);
    // A destroyed window's messages can no longer be delivered.
    void forgetWindow(HWND hWnd);
    // A window that was disabled takes no input meant for it before.
    void forgetInput(HWND hWnd);
    void clear();
    bool empty() const { return messages_.empty(); }

    void requestQuit(INT exitCode) { quitCode_ = exitCode; }
    bool quitRequested() const { return quitCode_.has_value(); }
    // The quit request is answered once.
    std::optional<INT> takeQuit();

private:
    struct Posted {
        MSG msg;
        bool input = false;
    };

    std::deque<Posted> messages_;
    std::optional<INT> quitCode_;
};

// Timers run on the millisecond clock of the readings. A timer that comes due
// while its WM_TIMER is still waiting is not counted twice: at most one
// WM_TIMER waits per timer.
class TimerTable {
public:
    static constexpr std::uint64_t minimumInterval = 10;

    struct Timer {
        HWND window = nullptr;
        UINT id = 0;
        std::uint64_t interval = minimumInterval;
        std::uint64_t deadline = 0;
        bool due = false; // a WM_TIMER is waiting
        FARPROC callback = nullptr;
    };

    // Arms (or re-arms, forgetting a waiting WM_TIMER) the timer and returns
    // its identifier. A timer without a window gets an identifier of its own
    // unless id names one of the task's existing timers.
    UINT set(HWND hWnd, UINT id, UINT elapse, FARPROC callback, std::uint64_t now);
    // Removes the timer and any WM_TIMER waiting for it.
    bool kill(HWND hWnd, UINT id);
    void forgetWindow(HWND hWnd);
    void clear();

    // Marks every timer whose deadline has passed as due and moves its
    // deadline on by whole intervals.
    void expire(std::uint64_t now);
    // Takes the WM_TIMER of the first due timer the filter accepts.
    std::optional<MSG> takeDue(const MessageFilter& filter);
    // The earliest moment a timer that is not yet due comes due.
    std::optional<std::uint64_t> nextDeadline() const;
    // Whether a timer is due by now: marked so, or its deadline passed.
    bool anyDue(std::uint64_t now) const;

    const Timer* find(HWND hWnd, UINT id) const;

private:
    std::vector<Timer>::iterator lookup(HWND hWnd, UINT id);
    UINT unusedTaskTimerId() const;

    std::vector<Timer> timers_;
};

} // namespace pelmar
