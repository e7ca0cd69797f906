#include "drive_space.h"

#include <condition_variable>
#include <mutex>
#include <sys/statvfs.h>
#include <thread>

namespace pelmar::linuxsys {

std::optional<SpaceAnswer> statvfsOf(const std::string& directory) {
    struct statvfs status {};
    if (::statvfs(directory.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const auto unit = static_cast<std::uint64_t>(status.f_frsize);
    return SpaceAnswer{unit * status.f_blocks, unit * status.f_bavail};
}

// One directory's questions, answered on a thread of its own. The thread
// holds the worker too, so a thread stuck in the system call outlives the
// readings safely.
struct DriveSpace::Worker {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;    // a question waits for its answer
    bool answered = false; // the answer to the last question is there
    bool stopping = false;
    std::optional<SpaceAnswer> answer;
    std::thread thread;

    void run(const std::string& directory, const Ask& ask) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return asked || stopping; });
            if (stopping) {
                return;
            }
            lock.unlock();
            auto result = ask(directory);
            lock.lock();
            answer = result;
            answered = true;
            asked = false;
            changed.notify_all();
        }
    }
};

DriveSpace::DriveSpace(std::chrono::milliseconds deadline, Ask ask)
    : deadline_(deadline), ask_(std::move(ask)) {}

DriveSpace::~DriveSpace() {
    for (auto& [directory, worker] : workers_) {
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

std::shared_ptr<DriveSpace::Worker> DriveSpace::workerFor(const std::string& directory) {
    auto& worker = workers_[directory];
    if (!worker) {
        worker = std::make_shared<Worker>();
        worker->thread =
            std::thread([worker = worker, directory, ask = ask_] { worker->run(directory, ask); });
    }
    return worker;
}

std::optional<SpaceAnswer> DriveSpace::space(const std::string& directory) {
    const auto worker = workerFor(directory);
    std::unique_lock lock(worker->mutex);
    if (worker->asked) {
        return std::nullopt; // the last question is still out
    }
    worker->asked = true;
    worker->answered = false;
    worker->changed.notify_all();
    if (!worker->changed.wait_for(lock, deadline_, [&] { return worker->answered; })) {
        return std::nullopt;
    }
    worker->answered = false;
    return worker->answer;
}

} // namespace pelmar::linuxsys
