#include "desktop_notification.h"

#include "bus_object.h"
#include "notification_signals.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace pelmar {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString defaultAction = QStringLiteral("default");

// The reasons NotificationClosed gives.
constexpr std::uint32_t expired = 1;
constexpr std::uint32_t dismissed = 2;

bool serverMissingSaid = false;

// Said once a run: alerts go on being asked for, and a server that starts
// later shows them.
void sayServerMissing(const QString& why) {
    if (serverMissingSaid) {
        return;
    }
    serverMissingSaid = true;
    std::fprintf(stderr,
                 "pelmar: no desktop notification server answered (%s); alerts are not shown\n",
                 why.toLocal8Bit().constData());
}

// The image-data hint: width, height, row stride, alpha, bits per sample,
// channels and the RGBA bytes.
struct ImageData {
    QImage rgba;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& image) {
    argument.beginStructure();
    argument << image.rgba.width() << image.rgba.height()
             << static_cast<int>(image.rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.rgba.constBits()),
                           static_cast<qsizetype>(image.rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& /*image*/) {
    // Only ever sent.
    return argument;
}

QVariantMap hints(DesktopNotification::Urgency urgency, const QImage& image) {
    QVariantMap all{{QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency))}};
    if (!image.isNull()) {
        all.insert(QStringLiteral("image-data"),
                   QVariant::fromValue(ImageData{image.convertToFormat(QImage::Format_RGBA8888)}));
    }
    return all;
}

} // namespace

} // namespace pelmar

Q_DECLARE_METATYPE(pelmar::ImageData)

namespace pelmar {

bool notificationServerMissingSaid() {
    return serverMissingSaid;
}

QDBusConnection DesktopNotification::sessionBus() {
    return sessionBusKnown() ? QDBusConnection::sessionBus()
                             : QDBusConnection(QStringLiteral("pelmar-no-bus"));
}

DesktopNotification::DesktopNotification(std::function<void(Outcome)> told,
                                         QDBusConnection connection)
    : told_(std::move(told)), connection_(std::move(connection)),
      signals_(std::make_unique<NotificationSignals>(
          [this](const QDBusMessage& signal) { received(signal); })) {
    static const bool registered = [] {
        qDBusRegisterMetaType<ImageData>();
        return true;
    }();
    (void)registered;
}

DesktopNotification::~DesktopNotification() = default;

// The server's signals are listened to from the first notification on: a
// program that shows none adds nothing to the bus.
void DesktopNotification::listen() {
    if (listening_) {
        return;
    }
    listening_ = true;
    for (const char* name : {"ActionInvoked", "NotificationClosed"}) {
        connection_.connect(service, path, service, QString::fromLatin1(name), signals_.get(),
                            SLOT(receive(QDBusMessage)));
    }
}

void DesktopNotification::show(const QString& summary, const QString& body, Urgency urgency,
                               const QImage& image) {
    if (!connection_.isConnected()) {
        sayServerMissing(QStringLiteral("no session bus"));
        return;
    }
    listen();
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    call << QStringLiteral("Pelmar Graph") << shownId_ << QString() << summary << body
         << QStringList{defaultAction, QStringLiteral("Show Pelmar Graph")} << hints(urgency, image)
         << -1;
    // The watcher goes with signals_, so an answer never reaches a notification gone.
    auto* pending =
        new QDBusPendingCallWatcher(connection_.asyncCall(call, callTimeoutMs), signals_.get());
    ++pendingCalls_;
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, signals_.get(),
                     [this](QDBusPendingCallWatcher* finished) { answered(finished); });
}

void DesktopNotification::answered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    --pendingCalls_;
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        sayServerMissing(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        return;
    }
    if (reply.signature() != QLatin1String("u")) {
        return;
    }
    shownId_ = reply.arguments().constFirst().toUInt();
    server_ = reply.service();
}

// A signal counts only from the server that gave our notification its id,
// and only for that id: any other client on the bus may send the same.
void DesktopNotification::received(const QDBusMessage& signal) {
    if (shownId_ == 0 || signal.service() != server_) {
        return;
    }
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.isEmpty() || arguments.constFirst().metaType().id() != QMetaType::UInt ||
        arguments.constFirst().toUInt() != shownId_) {
        return;
    }
    if (signal.member() == QLatin1String("ActionInvoked")) {
        if (signal.signature() == QLatin1String("us") &&
            arguments.at(1).toString() == defaultAction) {
            told_(Outcome::clicked);
        }
        return;
    }
    if (signal.member() == QLatin1String("NotificationClosed") &&
        signal.signature() == QLatin1String("uu")) {
        const std::uint32_t reason = arguments.at(1).toUInt();
        shownId_ = 0;
        told_(reason == expired || reason == dismissed ? Outcome::timedOut : Outcome::hidden);
    }
}

} // namespace pelmar
