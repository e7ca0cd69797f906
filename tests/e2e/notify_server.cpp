// A desktop notification server for the end-to-end tests: it takes the name
// org.freedesktop.Notifications on the session bus and prints every Notify
// it is called with, one a line:
//   notify ID REPLACES URGENCY IMAGE ACTIONS SUMMARY|BODY
// (IMAGE the image-data hint as WxH, or "none"; ACTIONS the action list
// joined by commas; line breaks of the body as "\n"). Lines on standard
// input make it send its signals:
//   invoke ID ACTION    ActionInvoked(ID, ACTION)
//   close ID REASON     NotificationClosed(ID, REASON)
//   notifier ID ACTION  the same ActionInvoked, but from another connection
//                       to the bus, as any client could send it
//   silent              from now on Notify is never answered
#include "stdin_lines.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The interface name doubles as the well-known bus name: main registers it as the service, and
// every signal is sent under it.
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");

// Only what an introspecting client is told. handleMessage matches member names and signatures by
// itself, so a method changed here has to be changed there too: the eight "in" arguments of Notify
// spell the susssasa{sv}i it tests for.
const char* const introspection = R"xml(<interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface>
)xml";

// The image-data hint, (iiibiiay), as "WxH" when its bytes are all there.
QString imageOf(const QVariantMap& hints) {
    const QVariant hint = hints.value(QStringLiteral("image-data"));
    // An absent hint gives an invalid QVariant, and a plain value such as a string is no
    // QDBusArgument either; both print as "none".
    if (!hint.canConvert<QDBusArgument>()) {
        return QStringLiteral("none");
    }
    const QDBusArgument argument = hint.value<QDBusArgument>();
    int width = 0;
    int height = 0;
    int stride = 0;
    bool alpha = false;
    int bits = 0;
    int channels = 0;
    QByteArray data;
    argument.beginStructure();
    // A QDBusArgument is read front to back, so the variables must stand in the order of the
    // structure's fields.
    argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
    argument.endStructure();
    // The last row may come without its padding, so it counts only its pixels: 3x2 in RGB with a
    // stride of 12 needs 12 * 1 + 3 * 3 = 21 bytes, not 24. The qsizetype factors keep the
    // products from being computed in int.
    if (width <= 0 || height <= 0 || bits != 8 || channels != (alpha ? 4 : 3) ||
        data.size() < qsizetype{stride} * (height - 1) + qsizetype{width} * channels) {
        return QStringLiteral("bad");
    }
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

// Takes every call on the registered path through handleMessage. Returning true tells Qt the call
// is dealt with, so Qt adds no reply of its own; that is what lets silent mode leave a caller
// waiting.
class Server : public QDBusVirtualObject {
public:
    explicit Server(QDBusConnection bus) : bus_(bus) {}

    QString introspect(const QString& /*path*/) const override {
        return QString::fromUtf8(introspection);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override {
        const QString member = message.member();
        const QString signature = message.signature();
        // The signature test is what lets notify index the arguments up to 6 without checking
        // their number.
        if (member == QLatin1String("Notify") && signature == QLatin1String("susssasa{sv}i")) {
            notify(message);
            return true;
        }
        if (member == QLatin1String("CloseNotification") && signature == QLatin1String("u")) {
            // The caller gets its reply first and the signal after it. Any id is accepted, even
            // one never handed out; 3 is the protocol's reason for a notification closed by this
            // very call.
            bus_.send(message.createReply());
            send(QStringLiteral("NotificationClosed"), {message.arguments()[0].toUInt(), 3U});
            return true;
        }
        if (member == QLatin1String("GetCapabilities")) {
            // A QStringList becomes one argument of type "as", while the QVariantList below is
            // spread into four separate string arguments.
            bus_.send(message.createReply(
                QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
            return true;
        }
        if (member == QLatin1String("GetServerInformation")) {
            bus_.send(message.createReply(
                QVariantList{QStringLiteral("pelmar-tests"), QStringLiteral("pelmar"),
                             QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        return false;
    }

    // The signal's D-Bus signature follows from the types inside the QVariants, so callers must
    // pass ids and reasons as uint to get the declared "u".
    void send(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(serverPath, serverInterface, name);
        signal.setArguments(arguments);
        bus_.send(signal);
    }

    // Notify calls are still printed after this, and the other methods are still answered.
    void setSilent() { silent_ = true; }

private:
    void notify(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        const uint replaces = arguments[1].toUInt();
        // A replaced notification keeps its id and uses up no new one: calls with REPLACES 0, 1
        // and 0 get the ids 1, 1 and 2.
        const uint id = replaces != 0 ? replaces : ++lastId_;
        // Qt hands over a nested a{sv} as an unread QDBusArgument, so it needs qdbus_cast; the
        // "as" of the actions arrives as a ready QStringList.
        const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6]);
        QString body = arguments[4].toString();
        body.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        std::printf("notify %u %u %d %s %s %s|%s\n", id, replaces,
                    hints.value(QStringLiteral("urgency")).toInt(), qPrintable(imageOf(hints)),
                    qPrintable(arguments[5].toStringList().join(QLatin1Char(','))),
                    qPrintable(arguments[3].toString()), qPrintable(body));
        // Standard output is buffered in blocks when it goes to a pipe; without the flush a
        // waiting test would not see the line.
        std::fflush(stdout);
        if (!silent_) {
            bus_.send(message.createReply(id));
        }
    }

    QDBusConnection bus_;
    uint lastId_ = 0;
    bool silent_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Server server(bus);
    // The object goes up before the name is taken, so a client that sees the name appear finds the
    // object already there.
    if (!bus.registerVirtualObject(serverPath, &server) || !bus.registerService(serverInterface)) {
        std::fprintf(stderr, "notify_server: cannot take the server's name on the session bus\n");
        return 1;
    }
    const StdinLines input([&server](const std::string& text) {
        std::istringstream line(text);
        std::string command;
        uint id = 0;
        std::string word;
        // Fields that are not given leave id at 0 and word empty, as with "silent". A word ends at
        // white space, so "invoke 3 default" gives id 3 and the action "default".
        line >> command >> id >> word;
        if (command == "invoke") {
            server.send(QStringLiteral("ActionInvoked"), {id, QString::fromStdString(word)});
        } else if (command == "close") {
            // std::stoul returns an unsigned long; the cast makes it the uint that the signal's
            // second "u" calls for.
            server.send(QStringLiteral("NotificationClosed"),
                        {id, static_cast<uint>(std::stoul(word))});
        } else if (command == "notifier") {
            // server.send would go out on the connection that owns the name. This one has a unique
            // name of its own, so a receiver can tell the sender apart; later commands get the
            // same connection back by its name "stranger".
            QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                  QStringLiteral("stranger"));
            QDBusMessage signal = QDBusMessage::createSignal(serverPath, serverInterface,
                                                             QStringLiteral("ActionInvoked"));
            signal.setArguments({id, QString::fromStdString(word)});
            other.send(signal);
        } else if (command == "silent") {
            server.setSilent();
        }
    });
    return app.exec();
}
