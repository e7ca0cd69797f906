// The balloon's desktop notification against a notification server of the
// test's own on the private session bus: what Notify carries, which of the
// server's signals count (only the server's own, for our id), and no
// server at all.
#include "desktop_notification.h"

#include "private_bus.h"
#include "test_rows.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using pelmar::DesktopNotification;
using pelmar::testing::PrintTo;
using pelmar::testing::PrivateSessionBus;
using pelmar::testing::RowName;
using Outcome = DesktopNotification::Outcome;

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
// Not zero, because shownId() is expected to be 0 when no server has answered. The unsigned type
// matters too: it goes onto the bus as a D-Bus "u", and one row below sends the same number signed
// to see it ignored.
constexpr uint givenId = 7;
// Upper bound in milliseconds; qWaitFor returns as soon as its condition holds, so only a failing
// test takes this long.
constexpr int waitMs = 10000;

// Answers Notify with givenId and keeps every call.
class FakeServer : public QDBusVirtualObject {
public:
    explicit FakeServer(QDBusConnection bus) : bus_(bus) {}

    QString introspect(const QString& /*path*/) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override {
        // Returning false leaves any other method to QtDBus, so calls holds Notify calls alone and
        // its size counts the notifications sent.
        if (message.member() != QLatin1String("Notify")) {
            return false;
        }
        // Stored before the reply goes out, so a test that has seen the id can already read the
        // call.
        calls.push_back(message);
        bus_.send(message.createReply(givenId));
        return true;
    }

    std::vector<QDBusMessage> calls;

private:
    QDBusConnection bus_;
};

// Server, stranger and notification each use their own connection to the private bus, so the bus
// gives them different unique names although they share one process and one event loop. Replies
// and signals move only while that loop runs, hence the qWaitFor and qWait calls in the tests.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isConnected());
        // The object goes up before the name, so whoever finds the name on the bus also finds
        // something that answers at the path.
        ASSERT_TRUE(server.registerVirtualObject(serverPath, &fake));
        ASSERT_TRUE(server.registerService(serverName));
    }

    void TearDown() override {
        // Connections made by connectToBus are kept by QtDBus under their names and outlast the
        // fixture, so the name has to be given up here or it would still be owned when the next
        // test starts. A test that already released it loses nothing by this second call.
        server.unregisterService(serverName);
        server.unregisterObject(serverPath);
    }

    // A notification shown and answered: its id is givenId.
    void showOne() {
        notification.show(QStringLiteral("Pelmar Graph: C: low"),
                          QStringLiteral("C: 25% free, low"), DesktopNotification::Urgency::normal,
                          chart());
        ASSERT_TRUE(QTest::qWaitFor([&] { return notification.shownId() == givenId; }, waitMs));
    }

    // Two pixels of different colours in the top row make swapped channels or a wrong pixel order
    // show up in the bytes. The format has no alpha, yet the bytes sent are expected to carry an
    // opaque one.
    static QImage chart() {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(1, 0, qRgb(255, 0, 0));
        return image;
    }

    // Path, interface and member are the same whoever sends, so a signal from stranger differs
    // from the server's only in its sender.
    static void send(QDBusConnection& from, const QString& member, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(serverPath, serverName, member);
        signal.setArguments(arguments);
        ASSERT_TRUE(from.send(signal));
    }

    QDBusConnection server =
        QDBusConnection::connectToBus(PrivateSessionBus::address(), QStringLiteral("server"));
    QDBusConnection stranger =
        QDBusConnection::connectToBus(PrivateSessionBus::address(), QStringLiteral("stranger"));
    FakeServer fake{server};
    std::vector<Outcome> outcomes;
    // Declared after outcomes, which its callback writes to, so it is destroyed first and cannot
    // call into a vector that is gone.
    DesktopNotification notification{[this](Outcome outcome) { outcomes.push_back(outcome); },
                                     QDBusConnection::sessionBus()};
};

TEST_F(NotificationTest, NotifyCarriesTheBalloonTheChartAndADefaultAction) {
    showOne();
    ASSERT_EQ(fake.calls.size(), 1u);
    const QDBusMessage& call = fake.calls[0];
    // Fatal on a mismatch, because the lines below index the arguments by position: u at 1 is the
    // id to replace, as at 5 the actions, a{sv} at 6 the hints and i at 7 the timeout.
    ASSERT_EQ(call.signature(), QStringLiteral("susssasa{sv}i"));
    const QVariantList arguments = call.arguments();
    EXPECT_EQ(arguments[0].toString(), QStringLiteral("Pelmar Graph"));
    EXPECT_EQ(arguments[1].toUInt(), 0u) << "replaces nothing";
    EXPECT_EQ(arguments[3].toString(), QStringLiteral("Pelmar Graph: C: low"));
    EXPECT_EQ(arguments[4].toString(), QStringLiteral("C: 25% free, low"));
    EXPECT_EQ(arguments[5].toStringList().value(0), QStringLiteral("default"));
    // Actions are a flat list of key and label pairs, so two strings mean one action.
    EXPECT_EQ(arguments[5].toStringList().size(), 2);
    EXPECT_EQ(arguments[7].toInt(), -1) << "the server's own timeout";

    const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6]);
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).value<uchar>(), 1);
    const QDBusArgument image = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
    // Checked before reading, since the values must be extracted in exactly this order and with
    // these types.
    ASSERT_EQ(image.currentSignature(), QStringLiteral("(iiibiiay)"));
    int width = 0;
    int height = 0;
    int stride = 0;
    bool alpha = false;
    int bits = 0;
    int channels = 0;
    QByteArray bytes;
    image.beginStructure();
    image >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    image.endStructure();
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 4);
    EXPECT_TRUE(alpha);
    // Ensures two full rows are there before the first 8 bytes, two pixels of 4, are compared. The
    // expected array is given its length because it contains zero bytes.
    ASSERT_EQ(bytes.size(), stride * 2);
    // The top row: white, then red, as R, G, B, A bytes.
    EXPECT_EQ(bytes.left(8), QByteArray("\xff\xff\xff\xff\xff\x00\x00\xff", 8));
}

TEST_F(NotificationTest, TheNextNotificationReplacesTheOneShown) {
    showOne();
    showOne();
    // The wait in the second showOne() can end at once, as shownId() is still 7 from the first, so
    // the second call has to be waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 2; }, waitMs));
    EXPECT_EQ(fake.calls[1].arguments()[1].toUInt(), givenId);
}

// A signal the server or another client sends, then the server's own click
// on our notification, which counts while the notification is shown.
struct SignalRow {
    const char* name;
    bool fromStranger;
    const char* member;
    // The C++ type of each value decides its D-Bus type, so a uint 7 and an int 7 make different
    // signals.
    QVariantList arguments;
    std::vector<Outcome> expected; // with the server's click after it
};

class NotificationSignalTest : public NotificationTest,
                               public ::testing::WithParamInterface<SignalRow> {};

// The closing click gives every row something to wait for, even when its own signal must do
// nothing. An ignored signal leaves {clicked} from that click alone; a close gives {timedOut} or
// {hidden}, and the click after it no longer counts.
TEST_P(NotificationSignalTest, OnlyTheServersOwnSignalsForOurIdCount) {
    showOne();
    QDBusConnection& from = GetParam().fromStranger ? stranger : server;
    send(from, QString::fromLatin1(GetParam().member), GetParam().arguments);
    // A call of the same connection comes back after its signal went out.
    (void)from.interface()->isServiceRegistered(serverName);
    // Thanks to the round trip above, the bus has handled the row's signal before this one, even
    // when they come from different connections.
    send(server, QStringLiteral("ActionInvoked"), {givenId, QStringLiteral("default")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.empty(); }, waitMs));
    (void)server.interface()->isServiceRegistered(serverName);
    // The wait above ends at the first outcome; this one runs the event loop a little longer so
    // that a second, expected or not, is recorded too.
    QTest::qWait(50);
    EXPECT_EQ(outcomes, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, NotificationSignalTest,
    ::testing::Values(
        SignalRow{"DefaultActionClicks",
                  false,
                  "ActionInvoked",
                  {givenId, QStringLiteral("default")},
                  {Outcome::clicked, Outcome::clicked}},
        SignalRow{"AnotherActionDoesNothing",
                  false,
                  "ActionInvoked",
                  {givenId, QStringLiteral("other")},
                  {Outcome::clicked}},
        SignalRow{"AnotherIdDoesNothing",
                  false,
                  "ActionInvoked",
                  {givenId + 1, QStringLiteral("default")},
                  {Outcome::clicked}},
        SignalRow{"AnIdOfAnotherTypeDoesNothing",
                  false,
                  "ActionInvoked",
                  {static_cast<int>(givenId), QStringLiteral("default")},
                  {Outcome::clicked}},
        SignalRow{"AnotherClientsClickDoesNothing",
                  true,
                  "ActionInvoked",
                  {givenId, QStringLiteral("default")},
                  {Outcome::clicked}},
        SignalRow{"AnotherClientsCloseDoesNothing",
                  true,
                  "NotificationClosed",
                  {givenId, 1u},
                  {Outcome::clicked}},
        SignalRow{
            "ExpiredTimesOut", false, "NotificationClosed", {givenId, 1u}, {Outcome::timedOut}},
        SignalRow{
            "DismissedTimesOut", false, "NotificationClosed", {givenId, 2u}, {Outcome::timedOut}},
        SignalRow{
            "ClosedByACallIsHidden", false, "NotificationClosed", {givenId, 3u}, {Outcome::hidden}},
        SignalRow{"AnotherIdClosedDoesNothing",
                  false,
                  "NotificationClosed",
                  {givenId + 1, 1u},
                  {Outcome::clicked}}),
    RowName());

// The id is the server's: another server that takes the name later means
// another notification by the same number.
TEST_F(NotificationTest, AServerThatTookTheNameLaterIsNotHeardForOurId) {
    showOne();
    // Released first, since the stranger cannot register a name that is still owned.
    server.unregisterService(serverName);
    ASSERT_TRUE(stranger.registerService(serverName));
    send(stranger, QStringLiteral("ActionInvoked"), {givenId, QStringLiteral("default")});
    send(stranger, QStringLiteral("NotificationClosed"), {givenId, 1u});
    (void)stranger.interface()->isServiceRegistered(serverName);
    // Nothing is expected to happen, so there is no condition to wait for, just a fixed time in
    // which a wrongly accepted signal would arrive.
    QTest::qWait(300);
    // TearDown releases the name for server only, so the stranger must give it up here for the
    // next SetUp to get it.
    stranger.unregisterService(serverName);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(notification.shownId(), givenId);
}

TEST_F(NotificationTest, WithoutAServerNothingWaitsAndOneLineSaysSo) {
    server.unregisterService(serverName);
    ::testing::internal::CaptureStderr();
    notification.show(QStringLiteral("a"), QStringLiteral("b"),
                      DesktopNotification::Urgency::normal, QImage());
    // No event loop has run since show(), so the error reply cannot have been processed yet; a
    // show() that blocked for its answer would leave 0 here.
    EXPECT_EQ(notification.pendingCalls(), 1) << "the call is answered later";
    notification.show(QStringLiteral("a"), QStringLiteral("b"),
                      DesktopNotification::Urgency::normal, QImage());
    const bool answered = QTest::qWaitFor([&] { return notification.pendingCalls() == 0; }, waitMs);
    // Taken before the assertion below, which may leave the test, so that stderr is restored in
    // either case.
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    // Two notifications failed, yet one newline is expected: the message is not repeated for the
    // second.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no desktop notification server"), std::string::npos) << said;
    EXPECT_EQ(notification.shownId(), 0u);
    EXPECT_TRUE(fake.calls.empty());
}

} // namespace
