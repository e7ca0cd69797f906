// A StatusNotifierWatcher that never answers, for the end-to-end tests: it
// takes the name org.kde.StatusNotifierWatcher on the session bus and prints
// one line for every call it is sent, answering none of them.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class SilentWatcher : public QDBusVirtualObject {
public:
    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override {
        std::printf("%s\n", qPrintable(message.member()));
        std::fflush(stdout);
        return true; // taken, and left without a reply
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentWatcher watcher;
    if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "silent_watcher: cannot take the watcher's name on the session bus\n");
        return 1;
    }
    return app.exec();
}
