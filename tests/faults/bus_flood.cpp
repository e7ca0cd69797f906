// A client that floods the program's tray item on the session bus:
//   bus_flood SERVICE properties|layout COUNT
// sends COUNT calls (Properties.GetAll of the item, or the menu's GetLayout)
// at once, without waiting for any reply, then waits for all the replies, at
// most a minute. It says how long the sending and the answers took, and
// fails when a reply is missing or an error.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int limitMs = 60000;

QDBusMessage floodCall(const QString& service, const QString& kind) {
    if (kind == QLatin1String("layout")) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        return call;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.kde.StatusNotifierItem");
    return call;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int count = arguments.value(3).toInt();
    if (arguments.size() != 4 || count <= 0 ||
        (arguments[2] != QLatin1String("properties") && arguments[2] != QLatin1String("layout"))) {
        std::fprintf(stderr, "usage: bus_flood SERVICE properties|layout COUNT\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage call = floodCall(arguments[1], arguments[2]);
    int answered = 0;
    int errors = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, limitMs), &app);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished,
                         [&](QDBusPendingCallWatcher* finished) {
                             errors += finished->isError() ? 1 : 0;
                             finished->deleteLater();
                             if (++answered == count) {
                                 app.quit();
                             }
                         });
    }
    std::printf("sent %d calls in %lld ms\n", count, static_cast<long long>(clock.elapsed()));
    QTimer::singleShot(limitMs + 5000, &app, [&] { app.exit(1); });
    const int status = app.exec();
    std::printf("%d answered, %d of them errors, after %lld ms\n", answered, errors,
                static_cast<long long>(clock.elapsed()));
    return status == 0 && answered == count && errors == 0 ? 0 : 1;
}
