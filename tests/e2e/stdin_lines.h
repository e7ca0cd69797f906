// The lines a test writes to a helper program's standard input, each handed
// to onLine from Qt's event loop as it arrives; at the end of the input the
// helper stops listening and runs on.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <string>

#include <unistd.h>

class StdinLines {
public:
    explicit StdinLines(std::function<void(const std::string&)> onLine)
        : onLine_(std::move(onLine)) {
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { readSome(); });
    }

private:
    void readSome() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input_.setEnabled(false);
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n')) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            onLine_(line);
        }
    }

    QSocketNotifier input_{STDIN_FILENO, QSocketNotifier::Read};
    std::string pending_;
    std::function<void(const std::string&)> onLine_;
};
