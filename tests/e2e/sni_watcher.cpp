// A StatusNotifierWatcher for the end-to-end tests: it takes the name
// org.kde.StatusNotifierWatcher on the session bus and prints the bus name
// and path of every item that registers, one a line, as "SERVICE PATH".
//   sni_watcher [--no-host] [--junk]
// It says a host is registered, unless --no-host: then no host is there
// until a line "host" arrives on standard input, and "no host" takes it away
// again; each change is announced as StatusNotifierHostRegistered or
// StatusNotifierHostUnregistered. With --junk every answer it gives is of
// another type than the protocol's.
#include "stdin_lines.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

// Both the interface and the bus name that main takes.
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Told to introspecting clients only: the calls are matched in handleMessage and the values made
// in property(), so names and types have to be kept in step by hand.
const char* const introspection = R"xml(<interface name="org.kde.StatusNotifierWatcher">
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
<signal name="StatusNotifierHostUnregistered"/>
</interface>
)xml";

// Holds whether a host is there and which items have registered. The host state changes through
// setHost alone, whether a D-Bus call or a line on standard input asks for it, so both announce it
// alike.
class Watcher : public QDBusVirtualObject {
public:
    Watcher(QDBusConnection bus, bool host, bool junk) : bus_(bus), host_(host), junk_(junk) {}

    QString introspect(const QString& /*path*/) const override {
        return QString::fromUtf8(introspection);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override {
        const QString member = message.member();
        const QString signature = message.signature();
        // A virtual object is handed the calls of the Properties interface like any others, so
        // reading a property has to be answered here.
        if (message.interface() == propertiesInterface) {
            if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
                // Argument 0 is the interface asked about and is not looked at; argument 1 is the
                // property's name. An invalid value from property() means the name is unknown and
                // turns into an error reply.
                const QVariant value = property(message.arguments()[1].toString());
                // Get returns a "v", so the value is wrapped in a QDBusVariant; without it the
                // reply would carry the bare type.
                bus_.send(value.isValid()
                              ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                              : message.createErrorReply(QDBusError::UnknownProperty,
                                                         QStringLiteral("no such property")));
                return true;
            }
            if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
                QVariantMap all;
                for (const char* name : {"IsStatusNotifierHostRegistered", "ProtocolVersion",
                                         "RegisteredStatusNotifierItems"}) {
                    // No QDBusVariant is needed here, since a QVariantMap is sent as a{sv} with
                    // each value already a variant. Each name must be one property() knows, or an
                    // invalid value would land in the map.
                    all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
                }
                bus_.send(message.createReply(all));
                return true;
            }
            return false;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem") &&
            signature == QLatin1String("s")) {
            registerItem(message);
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost") &&
            signature == QLatin1String("s")) {
            // The caller has its reply before the signal goes out. If a host is already there,
            // setHost sends nothing and the reply is all that happens.
            answer(message);
            setHost(true);
            return true;
        }
        return false;
    }

    void setHost(bool on) {
        // Only a change is announced: after --no-host, a first "host" sends the signal and a
        // second one does not.
        if (on == host_) {
            return;
        }
        // Set before the signal is sent, so a client that reads the property on hearing it gets
        // the new value.
        host_ = on;
        bus_.send(
            QDBusMessage::createSignal(watcherPath, watcherInterface,
                                       on ? QStringLiteral("StatusNotifierHostRegistered")
                                          : QStringLiteral("StatusNotifierHostUnregistered")));
    }

private:
    // With --junk each value has a wrong type: a string for the boolean, a string for the integer,
    // a number for the list. The variant or map around it stays as the protocol has it.
    QVariant property(const QString& name) const {
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) {
            return junk_ ? QVariant(QStringLiteral("yes")) : QVariant(host_);
        }
        if (name == QLatin1String("ProtocolVersion")) {
            return junk_ ? QVariant(QStringLiteral("zero")) : QVariant(0);
        }
        if (name == QLatin1String("RegisteredStatusNotifierItems")) {
            return junk_ ? QVariant(items_.size()) : QVariant(items_);
        }
        return {};
    }

    void answer(const QDBusMessage& message) {
        // The register methods return nothing by the protocol, so under --junk an integer in the
        // reply is the unexpected part.
        bus_.send(junk_ ? message.createReply(QVariant(42)) : message.createReply());
    }

    // An item names its bus name, or only its object path on the caller's
    // connection.
    void registerItem(const QDBusMessage& message) {
        const QString service = message.arguments()[0].toString();
        QString name = service;
        QString path = QStringLiteral("/StatusNotifierItem");
        // A bus name cannot begin with a slash, so the first character tells the two forms apart.
        // "org.example.Item" is taken with the default path, whereas "/my/item" from the caller
        // :1.42 gives the name ":1.42" and the path "/my/item".
        if (service.startsWith(QLatin1Char('/'))) {
            name = message.service();
            path = service;
        }
        answer(message);
        // The list and the signal carry name and path joined, as in ":1.42/my/item"; only the
        // printed line puts a space between them. An item that registers twice is listed twice.
        items_.append(name + path);
        std::printf("%s %s\n", qPrintable(name), qPrintable(path));
        // Lets a test reading through a pipe see the item at once.
        std::fflush(stdout);
        QDBusMessage signal = QDBusMessage::createSignal(
            watcherPath, watcherInterface, QStringLiteral("StatusNotifierItemRegistered"));
        signal << name + path;
        bus_.send(signal);
    }

    QDBusConnection bus_;
    bool host_;
    bool junk_;
    QStringList items_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The host flag is the reverse of the option: without --no-host the watcher starts with a host
    // and sends no signal for it.
    Watcher watcher(bus, !arguments.contains(QStringLiteral("--no-host")),
                    arguments.contains(QStringLiteral("--junk")));
    // The object is registered first, so an item that reacts to the name appearing can register
    // straight away. Taking the name fails when another watcher holds it.
    if (!bus.registerVirtualObject(watcherPath, &watcher) ||
        !bus.registerService(watcherInterface)) {
        std::fprintf(stderr, "sni_watcher: cannot take the watcher's name on the session bus\n");
        return 1;
    }
    // Lines on standard input say whether a host is there.
    const StdinLines input([&watcher](const std::string& line) {
        // Any other line is ignored, and a repeated one is dropped by setHost.
        if (line == "host" || line == "no host") {
            watcher.setHost(line == "host");
        }
    });
    return app.exec();
}
