// The tray item and its menu on a session bus of the test's own, called as
// any other client of the bus may call them: with arguments of the wrong
// types, ids the menu does not have, paths that are not there; clicks that
// arrive from a layout read before the window was disabled; and watchers that
// have no host or answer with junk.
#include "user_fixture.h"

#include "bus_types.h"
#include "notifier_item.h"
#include "private_bus.h"
#include "test_rows.h"
#include "user_testing.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QObject>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace bus_test {

// An entry of EventGroup's a(isvu), and an item of GetGroupProperties' a(ia{sv}).
struct MenuEvent {
    // The order and types of the fields make up the D-Bus signature: int is i, QString s,
    // QDBusVariant v and uint u.
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

// The QVariantMap travels as a{sv}, so each property value is wrapped in a variant on the bus.
struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};

} // namespace bus_test

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed around it and opened again below.
Q_DECLARE_METATYPE(bus_test::MenuEvent)
Q_DECLARE_METATYPE(bus_test::ItemProperties)

namespace bus_test {

// Stands in the namespace of its type so that Qt's templates find it by the argument's type. The
// begin and end calls put the fields into one structure; without them they would travel as four
// separate values.
QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order in which they are written. qDBusRegisterMetaType() needs both
// directions of a type, even though the tests here just send events.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// Needed for the registration; the tests themselves only receive this type.
QDBusArgument& operator<<(QDBusArgument& argument, const ItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

// Used by qdbus_cast when Client::items() takes a reply apart, once for each element of the array.
const QDBusArgument& operator>>(const QDBusArgument& argument, ItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// The LayoutUpdated signals a client heard.
class LayoutSignals : public QObject {
    Q_OBJECT
public slots:
    // The parameter types must agree with the text in the SLOT() of WindowMenuTest, because Qt
    // matches string connections by that signature at run time.
    void layoutUpdated(uint revision, int /*parent*/) { revisions.push_back(revision); }

public:
    // In order of arrival, so the last element is the newest revision the client was told of.
    std::vector<uint> revisions;
};

} // namespace bus_test

namespace {

using bus_test::ItemProperties;
using bus_test::MenuEvent;
using pelmar::testing::PrintTo;
using pelmar::testing::PrivateSessionBus;
using pelmar::testing::RowName;

// Initialised before main() runs, so the bus is registered in time to be started ahead of the
// first test. GoogleTest owns the environment and deletes it.
const auto* const privateBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Both the service name the fake watcher claims and the interface its signals are sent from.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// An upper bound and not a delay: each wait ends as soon as its condition holds.
constexpr int waitMs = 10000;

// The lists need registering as well as the structures, since a whole list is one argument of a
// call. Each SetUp() calls this again, and repeating it does no harm.
void registerTestTypes() {
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
    qDBusRegisterMetaType<ItemProperties>();
    qDBusRegisterMetaType<QList<ItemProperties>>();
}

// Builds the single argument of EventGroup, one event for each id in the order given and with
// repeated ids kept: clicks({3, 99, 3, 1}) holds four events.
QVariant clicks(std::initializer_list<int> ids, const char* eventId = "clicked") {
    QList<MenuEvent> events;
    for (const int id : ids) {
        events.push_back({id, QString::fromLatin1(eventId), QDBusVariant(0), 0});
    }
    return QVariant::fromValue(events);
}

// An empty string inside a variant, as Event's third argument must be of type v; a bare QString
// would go out as s and be refused for its type.
QVariant noData() {
    return QVariant::fromValue(QDBusVariant(QString()));
}

// A connection to the bus of its own, as any other program of the desktop
// has; its calls go to the program's tray item.
class Client {
public:
    // Opens a connection apart from sessionBus(), so calls really cross the bus. Qt hands out the
    // same connection for the same name, so two clients alive at once would share one, and the
    // first to go would cut off the other.
    Client() : connection_(QDBusConnection::connectToBus(PrivateSessionBus::address(), name())) {}
    ~Client() { QDBusConnection::disconnectFromBus(name()); }
    // A copy would disconnect the shared name in its destructor while the other object still used
    // it.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    QDBusConnection& connection() { return connection_; }

    // Client and item live in one thread. A blocking call would keep the item from answering, so
    // the call is sent asynchronously and the event loop runs until the reply is in. An error is
    // returned as a message like any other; callers read it with errorOf().
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(itemService(), path, interface, member);
        message.setArguments(arguments);
        QDBusPendingCall pending = connection_.asyncCall(message, waitMs);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, waitMs)) {
            ADD_FAILURE() << member.toStdString() << " got no answer";
        }
        return pending.reply();
    }

    QDBusMessage menu(const QString& member, const QVariantList& arguments = {}) {
        return call(menuPath, menuInterface, member, arguments);
    }

    // The item's title, which it answers as long as it runs.
    QString title() {
        // Get answers with a variant inside a variant list. An error reply has no such variant, so
        // the title comes out empty and fails the comparison in the calling test.
        const QDBusMessage reply = call(itemPath, propertiesInterface, QStringLiteral("Get"),
                                        {itemInterface, QStringLiteral("Title")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // Every item's properties, the root's first.
    QList<ItemProperties> items() {
        // The empty list of ids asks for all items and the empty list of names for all their
        // properties.
        const QDBusMessage reply =
            menu(QStringLiteral("GetGroupProperties"),
                 {QVariant::fromValue(QList<int>()), QVariant::fromValue(QStringList())});
        // An array of structures arrives as a QDBusArgument that is not yet taken apart; the cast
        // does so with the operators above.
        return qdbus_cast<QList<ItemProperties>>(reply.arguments().value(0));
    }

    // The id of the item labelled label; 0 for none.
    int idOf(const QString& label) {
        // The comparison is exact and uses the label as it goes over the bus, with an underscore
        // before the access key, as in _Close.
        for (const ItemProperties& item : items()) {
            if (item.properties.value(QStringLiteral("label")).toString() == label) {
                return item.id;
            }
        }
        // Can't be mistaken for a labelled item, since 0 is the id of the menu's root.
        return 0;
    }

    // The first value GetLayout returns is the revision. The arguments ask for the root, 0, with
    // all levels below it, -1, and all properties.
    uint revision() {
        const QDBusMessage reply =
            menu(QStringLiteral("GetLayout"), {0, -1, QVariant::fromValue(QStringList())});
        return reply.arguments().value(0).toUInt();
    }

    // The unique name the bus gave to the program's shared connection, which reaches the item
    // without its having a well-known name.
    static QString itemService() { return QDBusConnection::sessionBus().baseService(); }

private:
    static QString name() { return QStringLiteral("hostile-client"); }

    QDBusConnection connection_;
};

// Lets a test compare success and failure in the same way: a reply that is not an error gives a
// fixed text instead of an error name.
std::string errorOf(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName().toStdString()
                                                      : std::string("no error");
}

// ---------------------------------------------------------------------------
// A tray item with a small menu of its own, and what its hooks were asked.

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before the first call, since a message can't carry these types until they are
        // registered.
        registerTestTypes();
        item_ = std::make_unique<pelmar::NotifierItem>(
            QStringLiteral("Pelmar test"),
            pelmar::NotifierItem::Hooks{
                [this] { ++activations; },
                [this] { ++contextRequests; },
                [] {
                    // The menu numbers its items by place, from 1: Restore is 1, the separator 2,
                    // Setup... 3 and the greyed Move 4, with 0 for the root. The rows below use
                    // these ids, so changing the order here changes what they click on.
                    return std::vector<pelmar::TrayMenuEntry>{
                        {SC_RESTORE, QStringLiteral("&Restore"), false, true},
                        {0, {}, true, true},
                        {101, QStringLiteral("Setup..."), false, true},
                        {SC_MOVE, QStringLiteral("&Move"), false, false},
                    };
                },
                [this](unsigned command) { chosen.push_back(command); },
                nullptr,
            });
        // Fatal, because without an item on the bus the tests that expect an empty chosen list
        // would prove nothing.
        ASSERT_EQ(client.title(), QStringLiteral("Pelmar test")) << "the item is on the bus";
    }

    // The hooks point back into this fixture, so the item is destroyed while the counters and the
    // list are still there.
    void TearDown() override { item_.reset(); }

    Client client;
    int activations = 0;
    int contextRequests = 0;
    // The commands the item passed on, in the order it did so.
    std::vector<unsigned> chosen;

private:
    std::unique_ptr<pelmar::NotifierItem> item_;
};

// Calls the item cannot carry out: each is refused with an error, nothing is
// done, and the item answers the next call as before.
struct RefusedRow {
    const char* name;
    const char* path;
    const char* interface;
    const char* member;
    // A function and not a list, so the values are built when the test runs, after SetUp() has
    // registered the types that clicks() puts into them. Lambdas without captures convert to it.
    QVariantList (*arguments)();
    // The D-Bus error name expected, compared whole, so a refusal for another reason fails the
    // row.
    const char* error;
};

constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";

class RefusedCallTest : public ItemTest, public ::testing::WithParamInterface<RefusedRow> {};

// Three things have to hold after each call: the expected error, no hook run, and an item that
// still gives its old title. The last also shows that the attempt to set the title had no effect.
TEST_P(RefusedCallTest, IsAnsweredWithAnErrorAndChangesNothing) {
    const RefusedRow& row = GetParam();
    const QDBusMessage reply =
        client.call(QString::fromLatin1(row.path), QString::fromLatin1(row.interface),
                    QString::fromLatin1(row.member), row.arguments());
    EXPECT_EQ(errorOf(reply), row.error) << reply.errorMessage().toStdString();
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(activations + contextRequests, 0);
    EXPECT_EQ(client.title(), QStringLiteral("Pelmar test")) << "the item still answers";
}

// Each row is wrong in one respect, so the error name tells which check refused it: types or
// number of arguments, method, property, interface or path. Ids the menu lacks count as invalid
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCallTest,
    ::testing::Values(
        RefusedRow{"activate_without_a_position", "/StatusNotifierItem",
                   "org.kde.StatusNotifierItem", "Activate", [] { return QVariantList{}; },
                   invalidArgs},
        RefusedRow{"activate_at_a_string", "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                   "Activate", [] { return QVariantList{QStringLiteral("here")}; }, invalidArgs},
        RefusedRow{"secondary_activate_at_unsigned_numbers", "/StatusNotifierItem",
                   "org.kde.StatusNotifierItem", "SecondaryActivate",
                   [] {
                       // The right number of arguments, but of type u where the position needs two
                       // of type i.
                       return QVariantList{1u, 2u};
                   },
                   invalidArgs},
        RefusedRow{"context_menu_with_three_numbers", "/StatusNotifierItem",
                   "org.kde.StatusNotifierItem", "ContextMenu",
                   [] {
                       return QVariantList{1, 2, 3};
                   },
                   invalidArgs},
        RefusedRow{"scroll_without_an_orientation", "/StatusNotifierItem",
                   "org.kde.StatusNotifierItem", "Scroll",
                   [] {
                       // The second argument has to be the orientation as a string, so two
                       // integers match in number but not in type.
                       return QVariantList{1, 2};
                   },
                   invalidArgs},
        RefusedRow{"unknown_method_of_the_item", "/StatusNotifierItem",
                   "org.kde.StatusNotifierItem", "Explode", [] { return QVariantList{}; },
                   unknownMethod},
        RefusedRow{"get_with_one_string", "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                   "Get", [] { return QVariantList{QStringLiteral("Title")}; }, invalidArgs},
        RefusedRow{"get_all_of_a_number", "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                   "GetAll", [] { return QVariantList{1}; }, invalidArgs},
        RefusedRow{"set_without_a_value", "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                   "Set",
                   [] {
                       return QVariantList{QStringLiteral("org.kde.StatusNotifierItem"),
                                           QStringLiteral("Title")};
                   },
                   invalidArgs},
        RefusedRow{"get_an_unknown_property", "/StatusNotifierItem",
                   "org.freedesktop.DBus.Properties", "Get",
                   [] {
                       // Well formed and of the right interface, so it passes the check of the
                       // arguments and is refused for the property's name.
                       return QVariantList{QStringLiteral("org.kde.StatusNotifierItem"),
                                           QStringLiteral("Secret")};
                   },
                   "org.freedesktop.DBus.Error.UnknownProperty"},
        RefusedRow{
            "get_of_another_interface", "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
            "Get",
            [] {
                // Title is a property the item does have, but not under this interface, so the
                // interface has to be looked at as well.
                return QVariantList{QStringLiteral("com.example.Other"), QStringLiteral("Title")};
            },
            "org.freedesktop.DBus.Error.UnknownInterface"},
        RefusedRow{"set_the_title", "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Set",
                   [] {
                       // Arguments of the right number and types for an existing property; what
                       // refuses them is that the title can't be written.
                       return QVariantList{
                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Title"),
                           QVariant::fromValue(QDBusVariant(QStringLiteral("Taken over")))};
                   },
                   "org.freedesktop.DBus.Error.PropertyReadOnly"},
        RefusedRow{"event_group_of_numbers", "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                   [] { return QVariantList{QVariant::fromValue(QList<int>{1})}; }, invalidArgs},
        RefusedRow{"event_group_of_one_number", "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                   [] { return QVariantList{3}; }, invalidArgs},
        RefusedRow{"event_group_of_unknown_ids", "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                   [] {
                       // The group is refused as a whole because it holds no known id. With at
                       // least one known id the call succeeds and lists the others, as the
                       // EventGroup test below shows.
                       return QVariantList{clicks({98, 99})};
                   },
                   invalidArgs},
        RefusedRow{"event_without_data", "/MenuBar", "com.canonical.dbusmenu", "Event",
                   [] {
                       return QVariantList{3, QStringLiteral("clicked")};
                   },
                   invalidArgs},
        RefusedRow{"event_with_its_arguments_swapped", "/MenuBar", "com.canonical.dbusmenu",
                   "Event",
                   [] {
                       // All four types are present, so a check that merely counted the arguments
                       // would let this through.
                       return QVariantList{QStringLiteral("clicked"), 3, noData(), 0u};
                   },
                   invalidArgs},
        RefusedRow{"event_of_an_unknown_id", "/MenuBar", "com.canonical.dbusmenu", "Event",
                   [] {
                       return QVariantList{99, QStringLiteral("clicked"), noData(), 0u};
                   },
                   invalidArgs},
        RefusedRow{"event_of_a_negative_id", "/MenuBar", "com.canonical.dbusmenu", "Event",
                   [] {
                       // Negative ids need their own row, as a test against the upper end of the
                       // menu alone would accept them.
                       return QVariantList{-1, QStringLiteral("clicked"), noData(), 0u};
                   },
                   invalidArgs},
        RefusedRow{"layout_of_a_string", "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                   [] { return QVariantList{QStringLiteral("0")}; }, invalidArgs},
        RefusedRow{"layout_without_property_names", "/MenuBar", "com.canonical.dbusmenu",
                   "GetLayout",
                   [] {
                       return QVariantList{0, -1};
                   },
                   invalidArgs},
        RefusedRow{"layout_of_an_unknown_item", "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                   [] {
                       return QVariantList{99, -1, QVariant::fromValue(QStringList())};
                   },
                   invalidArgs},
        RefusedRow{"group_properties_without_names", "/MenuBar", "com.canonical.dbusmenu",
                   "GetGroupProperties",
                   [] { return QVariantList{QVariant::fromValue(QList<int>{1})}; }, invalidArgs},
        RefusedRow{"group_properties_of_unknown_ids", "/MenuBar", "com.canonical.dbusmenu",
                   "GetGroupProperties",
                   [] {
                       // Follows the rule of EventGroup: an error when all ids are unknown, an
                       // answer for the known ones otherwise.
                       return QVariantList{QVariant::fromValue(QList<int>{98, 99}),
                                           QVariant::fromValue(QStringList())};
                   },
                   invalidArgs},
        RefusedRow{"property_with_its_arguments_swapped", "/MenuBar", "com.canonical.dbusmenu",
                   "GetProperty",
                   [] {
                       return QVariantList{QStringLiteral("label"), 1};
                   },
                   invalidArgs},
        RefusedRow{"property_of_an_unknown_id", "/MenuBar", "com.canonical.dbusmenu", "GetProperty",
                   [] {
                       return QVariantList{99, QStringLiteral("label")};
                   },
                   invalidArgs},
        RefusedRow{"property_the_item_does_not_have", "/MenuBar", "com.canonical.dbusmenu",
                   "GetProperty",
                   [] {
                       // Item 1 is Restore and exists, so the refusal is for the property's name.
                       return QVariantList{1, QStringLiteral("secret")};
                   },
                   invalidArgs},
        RefusedRow{"about_to_show_a_string", "/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
                   [] { return QVariantList{QStringLiteral("1")}; }, invalidArgs},
        RefusedRow{"about_to_show_an_unknown_id", "/MenuBar", "com.canonical.dbusmenu",
                   "AboutToShow", [] { return QVariantList{99}; }, invalidArgs},
        RefusedRow{"about_to_show_group_of_one_number", "/MenuBar", "com.canonical.dbusmenu",
                   "AboutToShowGroup", [] { return QVariantList{1}; }, invalidArgs},
        RefusedRow{"unknown_method_of_the_menu", "/MenuBar", "com.canonical.dbusmenu", "Explode",
                   [] { return QVariantList{}; }, unknownMethod},
        RefusedRow{"path_below_the_menu", "/MenuBar/3", "com.canonical.dbusmenu", "Event",
                   [] {
                       // The event itself would be a valid click on Setup..., so the path alone is
                       // at fault; the menu must not answer for paths below its own.
                       return QVariantList{3, QStringLiteral("clicked"), noData(), 0u};
                   },
                   unknownObject},
        RefusedRow{"path_the_program_does_not_have", "/Elsewhere", "com.canonical.dbusmenu",
                   "Event",
                   [] {
                       return QVariantList{3, QStringLiteral("clicked"), noData(), 0u};
                   },
                   unknownObject}),
    RowName{});

// Clicks: only a click on an item that can be chosen runs its command.
struct ClickRow {
    const char* name;
    int id;
    const char* eventId;
    // The whole list of commands expected to run; empty where the click must have no effect.
    std::vector<unsigned> commands;
};

class ClickTest : public ItemTest, public ::testing::WithParamInterface<ClickRow> {};

// A click that can't run anything is still answered without an error, unlike one on an id the menu
// does not have.
TEST_P(ClickTest, RunsTheCommandOfAChoosableItemOnly) {
    const ClickRow& row = GetParam();
    const QDBusMessage reply = client.menu(
        QStringLiteral("Event"), {row.id, QString::fromLatin1(row.eventId), noData(), 0u});
    EXPECT_EQ(errorOf(reply), "no error");
    EXPECT_EQ(chosen, row.commands);
}

// Item 3 is Setup... with command 101. The separator, the greyed item and the root have valid ids
// but nothing to choose, and hovering is an event that chooses nothing.
INSTANTIATE_TEST_SUITE_P(Events, ClickTest,
                         ::testing::Values(ClickRow{"click_on_an_item", 3, "clicked", {101}},
                                           ClickRow{"click_on_a_separator", 2, "clicked", {}},
                                           ClickRow{"click_on_a_greyed_item", 4, "clicked", {}},
                                           ClickRow{"click_on_the_root", 0, "clicked", {}},
                                           ClickRow{"hover_over_an_item", 3, "hovered", {}}),
                         RowName{});

// Of the ids 3, 99, 3, 1 the second 3 is dropped and 99 comes back as unknown, which leaves 101
// and then SC_RESTORE, in the order of the events.
TEST_F(ItemTest, EventGroupNamesTheUnknownIdsAndCountsEachItemsClickOnce) {
    const QDBusMessage reply = client.menu(QStringLiteral("EventGroup"), {clicks({3, 99, 3, 1})});
    ASSERT_EQ(errorOf(reply), "no error");
    EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{99});
    EXPECT_EQ(chosen, (std::vector<unsigned>{101, SC_RESTORE}));
}

TEST_F(ItemTest, GroupQuestionsAnswerTheKnownIdsAndNameTheOthers) {
    // Item 99 is simply missing from this answer, as GetGroupProperties returns no list of unknown
    // ids.
    const QDBusMessage properties =
        client.menu(QStringLiteral("GetGroupProperties"),
                    {QVariant::fromValue(QList<int>{3, 99}), QVariant::fromValue(QStringList())});
    const auto items = qdbus_cast<QList<ItemProperties>>(properties.arguments().value(0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, 3);
    EXPECT_EQ(items[0].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Setup..."));

    // AboutToShowGroup returns two lists, the items that need an update and then the unknown ids,
    // hence the index 1 below. The root, 0, counts as known.
    const QDBusMessage shown =
        client.menu(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 99})});
    ASSERT_EQ(errorOf(shown), "no error");
    EXPECT_EQ(qdbus_cast<QList<int>>(shown.arguments().value(1)), QList<int>{99});
}

// The position has to be sent for the call to be accepted, but the hooks take no arguments, so
// only the number of calls is checked.
TEST_F(ItemTest, ActivateAndContextMenuReachTheirHooks) {
    EXPECT_EQ(errorOf(client.call(itemPath, itemInterface, QStringLiteral("Activate"), {5, 6})),
              "no error");
    EXPECT_EQ(errorOf(client.call(itemPath, itemInterface, QStringLiteral("ContextMenu"), {5, 6})),
              "no error");
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(contextRequests, 1);
}

// ---------------------------------------------------------------------------
// The menu of a real window: what the tray reads and what its clicks do
// follow the window as it is now.

class WindowMenuTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        registerTestTypes();
        hWnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
        // With FALSE this returns the window's own copy of the system menu, which may be changed
        // without touching that of other windows.
        HMENU menu = GetSystemMenu(hWnd, FALSE);
        // Appended after the standard items, which makes it the last one in items(); the test of
        // disabling relies on that.
        ASSERT_EQ(AppendMenu(menu, MF_STRING, 101, "Setup..."), TRUE);
        // Connected before the test changes anything, so no signal is missed. It is asserted
        // because a signature that does not match would otherwise show up merely as a wait that
        // runs out.
        ASSERT_TRUE(client.connection().connect(Client::itemService(), menuPath, menuInterface,
                                                QStringLiteral("LayoutUpdated"), &heard,
                                                SLOT(layoutUpdated(uint, int))));
    }

    // Whether the window procedure is sent a system command before the
    // queue runs dry.
    bool commandArrives() {
        // A marker. Posted messages come out in the order they went in, so a system command posted
        // before it is met first, and the loop ends even when there is none.
        PostMessage(hWnd, WM_USER, 0, 0);
        for (;;) {
            MSG msg = next();
            if (msg.message == WM_USER) {
                return false;
            }
            // Taken off the queue and not dispatched, so the test learns of the command without
            // the window carrying it out.
            if (msg.message == WM_SYSCOMMAND) {
                return true;
            }
            DispatchMessage(&msg);
        }
    }

    // Expects an answer without an error in every case, also while the window is disabled: whether
    // the command runs is a separate question, which commandArrives() answers.
    void click(int id) {
        EXPECT_EQ(errorOf(client.menu(QStringLiteral("Event"),
                                      {id, QStringLiteral("clicked"), noData(), 0u})),
                  "no error");
    }

    // The signal and the answers to calls arrive on their own, so the signal may still be under
    // way. Comparing the last revision heard makes sure the tray was not told of a newer one
    // since.
    bool heardRevision(uint revision) {
        return QTest::qWaitFor(
            [&] { return !heard.revisions.empty() && heard.revisions.back() == revision; }, waitMs);
    }

    HWND hWnd = nullptr;
    Client client;
    bus_test::LayoutSignals heard;
};

TEST_F(WindowMenuTest, DisablingTheWindowGreysEveryItemAndTellsTheTray) {
    const uint before = client.revision();
    EnableWindow(hWnd, FALSE);
    EXPECT_TRUE(heardRevision(client.revision())) << "LayoutUpdated with the new revision";
    EXPECT_GT(client.revision(), before);
    // Items without a label, such as separators, can't be chosen anyway and are passed over.
    for (const ItemProperties& item : client.items()) {
        if (item.properties.contains(QStringLiteral("label"))) {
            EXPECT_FALSE(item.properties.value(QStringLiteral("enabled")).toBool())
                << item.properties.value(QStringLiteral("label")).toString().toStdString();
        }
    }
    // Greying must be undone too: the items follow the window's present state and not the state at
    // the time of the last change.
    EnableWindow(hWnd, TRUE);
    EXPECT_TRUE(heardRevision(client.revision()));
    EXPECT_TRUE(client.items().back().properties.value(QStringLiteral("enabled")).toBool())
        << "Setup... can be chosen again";
}

TEST_F(WindowMenuTest, AnItemAppendedLaterReachesTheTray) {
    const uint before = client.revision();
    ASSERT_EQ(AppendMenu(GetSystemMenu(hWnd, FALSE), MF_STRING, 102, "Later"), TRUE);
    // One append has to raise the revision by exactly one; the tray would otherwise read the
    // layout more often than it changed.
    EXPECT_TRUE(heardRevision(before + 1));
    EXPECT_NE(client.idOf(QStringLiteral("Later")), 0);
}

// The tray read the layout while the window took input; its clicks come
// while a modal dialog disables the window.
TEST_F(WindowMenuTest, ClicksFromAnEarlierLayoutRunNothingUnderADialog) {
    // The ids are taken while the window is enabled and used after it is disabled, as by a tray
    // that has not read the layout again.
    const int setup = client.idOf(QStringLiteral("Setup..."));
    const int close = client.idOf(QStringLiteral("_Close"));
    // Fatal, because 0 is the root: a click on it is accepted and does nothing, and the checks
    // below would then pass without having tested anything.
    ASSERT_NE(setup, 0);
    ASSERT_NE(close, 0);
    // Two clicks before either is handled. The first opens the dialog in a real program, and the
    // second is then waiting when the window gets disabled.
    click(setup);
    click(setup);
    MSG msg{};
    do {
        msg = next();
    } while (msg.message != WM_SYSCOMMAND);
    // The system command carries the menu item's command number, here that of Setup....
    EXPECT_EQ(msg.wParam, 101);
    // What the dialog box does to its owner before it runs.
    EnableWindow(hWnd, FALSE);
    // The second click was made while the window was still enabled, so testing for that at the
    // time of the click is not enough; it has to be tested again when the command is due.
    EXPECT_FALSE(commandArrives()) << "the second Setup... was carried out";
    click(close);
    click(setup);
    EXPECT_FALSE(commandArrives()) << "a click under the dialog was carried out";
    // Close, had it been carried out, would have destroyed the window.
    EXPECT_EQ(IsWindow(hWnd), TRUE);
}

// ---------------------------------------------------------------------------
// The watcher: the item is in a tray only where the watcher took it and says
// a host is registered; anything else leaves the icon to the XEmbed tray.

enum class HostAnswer { yes, no, aString, notAVariant, unknownProperty, none };

// Plays the desktop's watcher on a connection of its own, with answers chosen by the test. As a
// virtual object it sees the raw messages, so it can reply with wrong types or not reply at all.
class FakeWatcher : public QDBusVirtualObject {
public:
    explicit FakeWatcher(HostAnswer answer, bool refuseItems = false)
        : answer_(answer), refuseItems_(refuseItems),
          connection_(QDBusConnection::connectToBus(PrivateSessionBus::address(), name())) {
        // The object is registered before the name is claimed, so a program that sees the name
        // appear finds the object behind it. EXPECT is used because a constructor can't return
        // from a fatal ASSERT.
        EXPECT_TRUE(
            connection_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this));
        EXPECT_TRUE(connection_.registerService(watcherService));
    }
    // Gives the name up first, in the reverse order, and then closes the connection so that the
    // next test can open one under the same name.
    ~FakeWatcher() override {
        connection_.unregisterService(watcherService);
        connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(name());
    }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    // The host's state changes, and the watcher says so.
    void announce(HostAnswer answer, const char* signal) {
        // Set before the signal goes out, so that a Get sent in response already meets the new
        // answer.
        answer_ = answer;
        connection_.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                    watcherService, QString::fromLatin1(signal)));
    }

    QString introspect(const QString& /*path*/) const override { return {}; }
    // Returning true tells Qt the message has been dealt with, whether or not a reply was sent;
    // false leaves it unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override {
        // Stands ahead of the other cases so that registering goes unanswered as well, and the
        // item has to rely on its own time limit.
        if (answer_ == HostAnswer::none) {
            return true; // taken, and left without a reply
        }
        if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            connection_.send(refuseItems_ ? message.createErrorReply(QDBusError::AccessDenied,
                                                                     QStringLiteral("not here"))
                                          : message.createReply());
            return true;
        }
        // Neither the interface nor the property name is looked at: each Get is answered as the
        // question about the host.
        if (message.member() == QLatin1String("Get")) {
            connection_.send(hostReply(message));
            return true;
        }
        return false;
    }

private:
    QDBusMessage hostReply(const QDBusMessage& message) const {
        switch (answer_) {
        case HostAnswer::yes:
            return message.createReply(QVariant::fromValue(QDBusVariant(true)));
        case HostAnswer::no:
            return message.createReply(QVariant::fromValue(QDBusVariant(false)));
        // A string that a loose conversion would take for yes, since QVariant turns the text
        // "true" into true. The item has to check the type.
        case HostAnswer::aString:
            return message.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("true"))));
        // A plain boolean where Get has to return a variant, so the value is right but the
        // signature is not.
        case HostAnswer::notAVariant:
            return message.createReply(true);
        // Serves unknownProperty. The value none does not get here, as handleMessage() returns
        // before asking.
        default:
            return message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no"));
        }
    }

    static QString name() { return QStringLiteral("fake-watcher"); }

    HostAnswer answer_;
    bool refuseItems_;
    QDBusConnection connection_;
};

// An item with only the hook that tells of trays.
std::unique_ptr<pelmar::NotifierItem> trayItem(int& trayChanges) {
    // The counter is held by reference, so the caller has to declare it before the item, as both
    // tests do, for it to outlive the item.
    return std::make_unique<pelmar::NotifierItem>(
        QStringLiteral("Pelmar test"),
        pelmar::NotifierItem::Hooks{nullptr, nullptr, nullptr, nullptr,
                                    [&trayChanges] { ++trayChanges; }});
}

struct WatcherRow {
    const char* name;
    HostAnswer answer;
    // Makes the watcher refuse the registration itself, independently of what it says about a
    // host.
    bool refuseItems;
    bool inTray;
};

class WatcherTest : public ::testing::TestWithParam<WatcherRow> {};

TEST_P(WatcherTest, TakesTheItemOnlyWithAHost) {
    const WatcherRow& row = GetParam();
    // Running before the item is made, so the item finds a watcher at its start and asks it.
    FakeWatcher watcher(row.answer, row.refuseItems);
    int trayChanges = 0;
    const auto item = trayItem(trayChanges);
    // Asking takes at most the two seconds a call to the watcher may take.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item->deciding(); }, waitMs));
    EXPECT_EQ(item->inTray(), row.inTray);
}

// The item counts as in a tray in the first row alone. In item_refused a host is there but the
// watcher did not take the item, so both conditions are needed.
INSTANTIATE_TEST_SUITE_P(
    Answers, WatcherTest,
    ::testing::Values(
        WatcherRow{"host_registered", HostAnswer::yes, false, true},
        WatcherRow{"no_host", HostAnswer::no, false, false},
        WatcherRow{"host_answer_a_string", HostAnswer::aString, false, false},
        WatcherRow{"host_answer_not_in_a_variant", HostAnswer::notAVariant, false, false},
        WatcherRow{"host_property_unknown", HostAnswer::unknownProperty, false, false},
        WatcherRow{"item_refused", HostAnswer::yes, true, false},
        WatcherRow{"no_answer_at_all", HostAnswer::none, false, false}),
    RowName{});

TEST(WatcherHostTest, TheItemFollowsHostsThatComeAndGo) {
    FakeWatcher watcher(HostAnswer::no);
    int trayChanges = 0;
    const auto item = trayItem(trayChanges);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->deciding(); }, waitMs));
    ASSERT_FALSE(item->inTray());
    // Read after the first decision, so the comparison below counts just the notices that follow
    // the new host.
    const int before = trayChanges;
    // The watcher stays the same throughout and merely signals, so the item must listen to it
    // after its first question was answered.
    watcher.announce(HostAnswer::yes, "StatusNotifierHostRegistered");
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->inTray(); }, waitMs));
    EXPECT_GT(trayChanges, before) << "the presenter was told";
    watcher.announce(HostAnswer::no, "StatusNotifierHostUnregistered");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item->inTray(); }, waitMs));
}

} // namespace

#include "bus_test.moc"

namespace bus_test {

// IconPixmap's bytes: each pixel alpha, red, green, blue, row after row,
// whatever the image's own format and the machine's byte order.
TEST(BusImageTest, GivesEachPixelAsAlphaRedGreenBlueRowAfterRow) {
    // This format stores colours unmultiplied, so setPixel() keeps each value exactly, even those
    // with little or no alpha.
    QImage image(3, 2, QImage::Format_ARGB32);
    // QRgb is the number 0xAARRGGBB. On a little-endian machine 0xFF102030 lies in memory as 30 20
    // 10 ff, so copying the image's bytes would give the wrong order.
    const QRgb pixels[2][3] = {{0xFF102030, 0x80405060, 0x00000000},
                               {0xFFFFFFFF, 0x01020304, 0xFE0A0B0C}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.setPixel(x, y, pixels[y][x]);
        }
    }
    const QList<pelmar::BusImage> images = pelmar::busImages(image);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].width, 3);
    EXPECT_EQ(images[0].height, 2);
    // Six pixels of four bytes each, 24 in all, with nothing between the two rows. The
    // half-transparent 80405060 must come through without its colours being scaled by the alpha.
    const QByteArray expected = QByteArray::fromHex("ff102030"
                                                    "80405060"
                                                    "00000000"
                                                    "ffffffff"
                                                    "01020304"
                                                    "fe0a0b0c");
    EXPECT_EQ(images[0].pixels.toHex(), expected.toHex());

    // This format has no alpha of its own, so the pixel must go out as opaque, ff, followed by the
    // same colours. The first four bytes are the first pixel.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pelmar::busImages(opaque)[0].pixels.left(4).toHex(), QByteArray("ff102030"));
    // A null image gives an empty list and not an entry of size zero.
    EXPECT_TRUE(pelmar::busImages(QImage()).isEmpty());
}

} // namespace bus_test
