// Receives the notification server's signals for DesktopNotification. The
// bus hands signals to slots only, so this one small object has one.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <utility>

namespace pelmar {

class NotificationSignals : public QObject {
    Q_OBJECT

public:
    explicit NotificationSignals(std::function<void(const QDBusMessage&)> received)
        : received_(std::move(received)) {}

public slots:
    void receive(const QDBusMessage& signal) { received_(signal); }

private:
    std::function<void(const QDBusMessage&)> received_;
};

} // namespace pelmar
