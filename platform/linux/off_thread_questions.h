// Questions about paths that can keep the asking thread waiting for as long
// as a server or another process takes (statvfs or stat of a network or FUSE
// mount), each path's put to a worker thread of its own and waited for only
// until a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pelmar::linuxsys {

template <typename Answer> class OffThreadQuestions {
public:
    using Clock = std::chrono::steady_clock;
    using Ask = std::function<std::optional<Answer>(const std::string& path)>;

    explicit OffThreadQuestions(Ask ask) : ask_(std::move(ask)) {}
    OffThreadQuestions(const OffThreadQuestions&) = delete;
    OffThreadQuestions& operator=(const OffThreadQuestions&) = delete;
    ~OffThreadQuestions();

    // Puts the question about path to its worker now, for an answer() soon
    // after to take. Nothing is put while a question about path is out
    // already: one put ahead, or one whose caller gave up waiting.
    void putAhead(const std::string& path);

    // The answer about path if it is there by until: the answer to the
    // question put ahead, or else to one put now. Empty when the question
    // failed or is late, and at once while an earlier question that its
    // caller gave up on is still out: a path is never asked twice at a time,
    // so one that hangs holds its one thread and no more.
    std::optional<Answer> answer(const std::string& path, Clock::time_point until);

    // The questions put ahead whose answers nobody took are given up: their
    // answers, when they come, are not handed out later as fresh ones.
    void giveUpUntaken();

private:
    // One path's questions, answered on a thread of its own. The thread
    // holds the worker too, so a thread stuck in the system call outlives
    // its owner safely.
    struct Worker {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;    // a question is out: the thread is on it
        bool answered = false; // its answer is there and not taken
        bool awaited = false;  // a caller means to take that answer
        bool stopping = false;
        std::optional<Answer> answer;
        std::thread thread;

        // Puts a question; the mutex is held.
        void put() {
            asked = true;
            answered = false;
            awaited = true;
            changed.notify_all();
        }

        void run(const std::string& path, const Ask& ask) {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [this] { return asked || stopping; });
                if (stopping) {
                    return;
                }
                lock.unlock();
                auto result = ask(path);
                lock.lock();
                answer = std::move(result);
                answered = true;
                asked = false;
                changed.notify_all();
            }
        }
    };

    std::shared_ptr<Worker> workerFor(const std::string& path);

    Ask ask_;
    std::map<std::string, std::shared_ptr<Worker>> workers_;
};

template <typename Answer> OffThreadQuestions<Answer>::~OffThreadQuestions() {
    for (auto& [path, worker] : workers_) {
        bool stuck = false;
        {
            const std::lock_guard lock(worker->mutex);
            worker->stopping = true;
            stuck = worker->asked;
        }
        worker->changed.notify_all();
        // A thread still inside the system call cannot be waited for; it
        // ends on its own once the call returns, or with the process.
        if (stuck) {
            worker->thread.detach();
        } else {
            worker->thread.join();
        }
    }
}

template <typename Answer>
std::shared_ptr<typename OffThreadQuestions<Answer>::Worker>
OffThreadQuestions<Answer>::workerFor(const std::string& path) {
    auto& worker = workers_[path];
    if (!worker) {
        worker = std::make_shared<Worker>();
        worker->thread =
            std::thread([worker = worker, path, ask = ask_] { worker->run(path, ask); });
    }
    return worker;
}

template <typename Answer> void OffThreadQuestions<Answer>::putAhead(const std::string& path) {
    const auto worker = workerFor(path);
    const std::lock_guard lock(worker->mutex);
    if (!worker->asked && !worker->awaited) {
        worker->put();
    }
}

template <typename Answer>
std::optional<Answer> OffThreadQuestions<Answer>::answer(const std::string& path,
                                                         Clock::time_point until) {
    const auto worker = workerFor(path);
    std::unique_lock lock(worker->mutex);
    if (!worker->awaited) {
        if (worker->asked) {
            return std::nullopt; // the last question is still out
        }
        worker->put();
    }
    const bool came = worker->changed.wait_until(lock, until, [&] { return worker->answered; });
    worker->awaited = false;
    if (!came) {
        return std::nullopt;
    }
    worker->answered = false;
    return worker->answer;
}

template <typename Answer> void OffThreadQuestions<Answer>::giveUpUntaken() {
    for (auto& [path, worker] : workers_) {
        const std::lock_guard lock(worker->mutex);
        worker->awaited = false;
    }
}

} // namespace pelmar::linuxsys
