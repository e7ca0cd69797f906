// A tray item's balloon as a desktop notification: Notify of
// org.freedesktop.Notifications on the session bus, the same on X11 and on
// Wayland. Nothing waits: the call is answered later, or given up after a
// timeout, and where no server answers that is said once on stderr. The
// server's ActionInvoked and NotificationClosed are taken only from the
// peer that answered the call, and only for the id it gave.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace pelmar {

class NotificationSignals;

class DesktopNotification {
public:
    enum class Urgency : std::uint8_t { low = 0, normal = 1, critical = 2 };
    enum class Outcome {
        clicked,  // its default action was invoked
        timedOut, // it expired, or the user dismissed it
        hidden,   // closed without the user: replaced, or closed by a call
    };

    // The server shows notifications on connection (the session bus unless a
    // test gives another); told is called with what became of the one shown.
    explicit DesktopNotification(std::function<void(Outcome)> told,
                                 QDBusConnection connection = sessionBus());
    ~DesktopNotification();
    DesktopNotification(const DesktopNotification&) = delete;
    DesktopNotification& operator=(const DesktopNotification&) = delete;

    // Shows summary and body with image (none for a null image) and a
    // default action, in place of the notification still shown.
    void show(const QString& summary, const QString& body, Urgency urgency, const QImage& image);

    // The id the server gave the notification shown now; 0 while there is none.
    std::uint32_t shownId() const { return shownId_; }
    // How many calls are still unanswered.
    int pendingCalls() const { return pendingCalls_; }

    // The session bus where one is known; a connection that is not connected
    // where there is none, so that nothing launches one.
    static QDBusConnection sessionBus();

    // How long a Notify call is given before it counts as unanswered.
    static constexpr int callTimeoutMs = 5000;

private:
    void answered(QDBusPendingCallWatcher* call);
    void received(const QDBusMessage& signal);
    void listen();

    std::function<void(Outcome)> told_;
    QDBusConnection connection_;
    std::unique_ptr<NotificationSignals> signals_;
    QString server_; // the unique name of the peer that gave shownId_
    std::uint32_t shownId_ = 0;
    int pendingCalls_ = 0;
    bool listening_ = false;
};

// Whether the one line about a missing notification server was written.
bool notificationServerMissingSaid();

} // namespace pelmar
