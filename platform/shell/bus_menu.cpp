/*
 * Serves a tray menu on D-Bus through the com.canonical.dbusmenu interface. The menu hook supplies
 * the entries, a Layout turns them into ready answers, and clicks go back through the chosen hook.
 * Each call handler runs refresh before it checks ids, so ids are judged against the current menu;
 * a changed menu replaces the Layout, raises the revision and emits LayoutUpdated. Events and
 * AboutToShow calls also leave two time stamps, from which saidOpen and askedToShowFor tell
 * whether the menu is likely on the screen.
 */
#include "bus_menu.h"

#include "bus_object.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>

namespace pelmar {

// One item of a dbusmenu layout: id, properties and the items below it.
struct BusMenuItem {
    int id = 0;
    QVariantMap properties;
    QList<BusMenuItem> children;
};

// An item without its children, the (ia{sv}) element that GetGroupProperties answers with.
struct BusMenuProperties {
    int id = 0;
    QVariantMap properties;
};

} // namespace pelmar

// The macro specialises a Qt template and has to stand at global scope, hence the closed and
// reopened namespace. It must also come before the first QVariant::fromValue or qMetaTypeId on
// these types.
Q_DECLARE_METATYPE(pelmar::BusMenuItem)
Q_DECLARE_METATYPE(pelmar::BusMenuProperties)

namespace pelmar {

// Writes the signature (ia{sv}av). A D-Bus signature cannot contain itself, so each child travels
// inside a variant, and marshalling that variant comes back to this operator for the level below.
QDBusArgument& operator<<(QDBusArgument& argument, const BusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named up front so that an item without children still writes a valid,
    // empty av.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const BusMenuItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Mirrors the writer field by field: each child is taken out of its variant, and qdbus_cast comes
// back here for that child's own children.
const QDBusArgument& operator>>(const QDBusArgument& argument, BusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // The loop only appends, so an item that is read into twice would otherwise keep its old
    // children.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.push_back(qdbus_cast<BusMenuItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const BusMenuProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusMenuProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// The "in" arguments here, joined in order, are the signatures in the constructor's method table:
// GetLayout's i, i and as make "iias" there. A change to one has to be made in the other.
const char* const menuIntrospection = R"xml(<interface name="com.canonical.dbusmenu">
<property name="Version" type="u" access="read"/>
<property name="TextDirection" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="IconThemePath" type="as" access="read"/>
<method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/></method>
<method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="a(ia{sv})" name="properties" direction="out"/></method>
<method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/></method>
<method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/><arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
<method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
<method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
<method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/></method>
<signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
<signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
</interface>
)xml";

// The static initialiser runs once per process, however many menus are made. The list type needs
// its own registration because GetGroupProperties answers with an array of the structure.
void registerMenuTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<BusMenuItem>();
        qDBusRegisterMetaType<BusMenuProperties>();
        qDBusRegisterMetaType<QList<BusMenuProperties>>();
        return true;
    }();
    (void)registered;
}

QVariantMap rootProperties() {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

// Leaves out whatever does not apply instead of sending an empty value. A separator therefore has
// only "type", and asking getProperty for its label is refused.
QVariantMap itemProperties(const TrayMenuEntry& entry) {
    if (entry.separator) {
        return {{QStringLiteral("type"), QStringLiteral("separator")}};
    }
    QVariantMap properties{{QStringLiteral("label"), menuLabel(entry.text)},
                           {QStringLiteral("enabled"), entry.enabled}};
    // Only a checked item shows a mark, as in the window's own menu.
    if (entry.checked) {
        // An unchecked item carries neither toggle property, so a host sees it as a plain item,
        // not as a checkbox that is off.
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), 1);
    }
    return properties;
}

QString noItem(int id) {
    return QStringLiteral("no menu item %1").arg(id);
}

} // namespace

// The menu as it was last built, with what the calls answer made ready: the
// root (id 0) and one item per entry, numbered from 1 in the menu's order.
struct BusMenu::Layout {
    // Three entries give ids 1, 2 and 3, three elements in items and four in group, where the root
    // comes first.
    explicit Layout(std::vector<TrayMenuEntry> now) : entries(std::move(now)) {
        BusMenuItem root{0, rootProperties(), {}};
        QList<BusMenuProperties> properties{{0, root.properties}};
        int id = 0;
        for (const TrayMenuEntry& entry : entries) {
            ++id;
            BusMenuItem item{id, itemProperties(entry), {}};
            properties.push_back({id, item.properties});
            root.children.push_back(item);
        }
        items = root.children;
        // fromValue copies the root, so this has to wait until the loop has added all children.
        tree = QVariant::fromValue(root);
        group = QVariant::fromValue(properties);
        rootItem = root.properties;
    }

    // The id must have passed knownId: 1 reads items[0], and nothing here checks the range. The
    // reference lasts only as long as this Layout, so it must not be kept across a refresh that
    // replaces it.
    const QVariantMap& propertiesOf(int id) const {
        return id == 0 ? rootItem : items[id - 1].properties;
    }

    // Kept as received: refresh compares the next menu with it, and choose takes the command from
    // it.
    std::vector<TrayMenuEntry> entries;
    QList<BusMenuItem> items;
    QVariantMap rootItem;
    QVariant tree;  // the root with every item below it
    QVariant group; // every item's properties, the root's first
};

// The handlers capture this, so the object must not move while object_ can call them. The menu
// hook is already called during construction and has to be ready by then.
BusMenu::BusMenu(const QDBusConnection& connection, Hooks hooks)
    : hooks_(std::move(hooks)),
      object_(std::make_unique<BusObject>(
          connection, QStringList{menuInterface}, QString::fromUtf8(menuIntrospection),
          std::vector<BusObject::Method>{
              {QStringLiteral("GetLayout"), QStringLiteral("iias"),
               [this](const QDBusMessage& m) { getLayout(m); }},
              {QStringLiteral("GetGroupProperties"), QStringLiteral("aias"),
               [this](const QDBusMessage& m) { getGroupProperties(m); }},
              {QStringLiteral("GetProperty"), QStringLiteral("is"),
               [this](const QDBusMessage& m) { getProperty(m); }},
              {QStringLiteral("Event"), QStringLiteral("isvu"),
               [this](const QDBusMessage& m) { event(m); }},
              {QStringLiteral("EventGroup"), QStringLiteral("a(isvu)"),
               [this](const QDBusMessage& m) { eventGroup(m); }},
              {QStringLiteral("AboutToShow"), QStringLiteral("i"),
               [this](const QDBusMessage& m) { aboutToShow(m); }},
              {QStringLiteral("AboutToShowGroup"), QStringLiteral("ai"),
               [this](const QDBusMessage& m) { aboutToShowGroup(m); }},
          })) {
    // The types must be known to QtDBus before any reply that holds them is marshalled.
    registerMenuTypes();
    object_->setProperties({
        {QStringLiteral("Version"), QVariant::fromValue(3u)},
        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
        {QStringLiteral("Status"), QStringLiteral("normal")},
        {QStringLiteral("IconThemePath"), QStringList()},
    });
    // Without a menu hook the layout holds just the root. This first build neither raises the
    // revision nor sends a signal.
    layout_ = std::make_unique<Layout>(hooks_.menu ? hooks_.menu() : std::vector<TrayMenuEntry>{});
}

// Defined here because Layout is complete only in this file, and destroying the unique_ptr needs
// the complete type.
BusMenu::~BusMenu() = default;

std::uint64_t BusMenu::calls() const {
    return object_->calls();
}

bool BusMenu::exportAt(const QString& path) {
    return object_->exportAt(path);
}

// Rebuilds the layout only when the entries differ, and returns whether they did; the AboutToShow
// replies pass that on. An unchanged menu keeps its revision and sends nothing.
bool BusMenu::refresh() {
    std::vector<TrayMenuEntry> now = hooks_.menu ? hooks_.menu() : std::vector<TrayMenuEntry>{};
    if (now == layout_->entries) {
        return false;
    }
    layout_ = std::make_unique<Layout>(std::move(now));
    // Raised before the signal so that the signal names the revision a following GetLayout will
    // report. The 0 beside it is the root: the whole tree is to be fetched again.
    ++revision_;
    object_->emitSignal(QStringLiteral("LayoutUpdated"),
                        {QVariant::fromValue(revision_), QVariant::fromValue(0)});
    return true;
}

// The upper bound is inclusive because 0 is the root: with three entries, 0 to 3 are known and 4
// is not.
bool BusMenu::knownId(int id) const {
    return id >= 0 && id <= static_cast<int>(layout_->entries.size());
}

// The whole menu, or one item of it. The menu is one level deep and a tray
// may be sent more properties than it asked for, so the depth and the names
// asked for do not change the answer.
void BusMenu::getLayout(const QDBusMessage& call) {
    const int parent = call.arguments()[0].toInt();
    refresh();
    if (!knownId(parent)) {
        object_->refuse(call, QDBusError::InvalidArgs, noItem(parent));
        return;
    }
    // A single item comes from items, whose elements have no children, so its answer ends in an
    // empty array.
    const QVariant tree =
        parent == 0 ? layout_->tree : QVariant::fromValue(layout_->items[parent - 1]);
    object_->answer(call, {QVariant::fromValue(revision_), tree});
}

// The items asked for (every item for none); ids the menu does not have are
// left out, and a call that names only such ids is refused.
void BusMenu::getGroupProperties(const QDBusMessage& call) {
    const QList<int> ids = qdbus_cast<QList<int>>(call.arguments()[0]);
    refresh();
    if (ids.isEmpty()) {
        object_->answer(call, {layout_->group});
        return;
    }
    QList<BusMenuProperties> properties;
    // The answer follows the order of the request, and an id named twice is answered twice.
    for (const int id : ids) {
        if (knownId(id)) {
            properties.push_back({id, layout_->propertiesOf(id)});
        }
    }
    if (properties.isEmpty()) {
        object_->refuse(call, QDBusError::InvalidArgs, QStringLiteral("no such menu items"));
        return;
    }
    object_->answer(call, {QVariant::fromValue(properties)});
}

void BusMenu::getProperty(const QDBusMessage& call) {
    const QVariantList arguments = call.arguments();
    const int id = arguments[0].toInt();
    const QString name = arguments[1].toString();
    refresh();
    if (!knownId(id)) {
        object_->refuse(call, QDBusError::InvalidArgs, noItem(id));
        return;
    }
    const QVariantMap& properties = layout_->propertiesOf(id);
    const auto found = properties.constFind(name);
    if (found == properties.constEnd()) {
        object_->refuse(call, QDBusError::InvalidArgs,
                        QStringLiteral("menu item %1 has no property %2").arg(id).arg(name));
        return;
    }
    // The explicit QDBusVariant makes the reply's type v, as the interface declares; the bare
    // value would go out as its own type, such as s or b.
    object_->answer(call, {QVariant::fromValue(QDBusVariant(found.value()))});
}

void BusMenu::event(const QDBusMessage& call) {
    const QVariantList arguments = call.arguments();
    const int id = arguments[0].toInt();
    refresh();
    if (!knownId(id)) {
        object_->refuse(call, QDBusError::InvalidArgs, noItem(id));
        return;
    }
    // Answered before the click is acted on, so the caller's reply does not wait for whatever the
    // chosen hook does.
    object_->answer(call);
    opened(id, arguments[1].toString());
    if (arguments[1].toString() == QLatin1String("clicked")) {
        choose(id);
    }
}

// Keeps the two time stamps. A click on any known item clears both, while "opened" and "closed"
// count only for the root, the one item that has a menu to open.
void BusMenu::opened(int id, const QString& eventId) {
    if (eventId == QLatin1String("clicked")) {
        saidOpenAt_.reset(); // the menu closes with the click
        askedAt_.reset();
    } else if (id == 0 && eventId == QLatin1String("opened")) {
        saidOpenAt_ = std::chrono::steady_clock::now();
    } else if (id == 0 && eventId == QLatin1String("closed")) {
        saidOpenAt_.reset();
        askedAt_.reset();
    }
}

namespace {

// How long a stamp is believed. A host that never sends "closed" would otherwise leave the menu
// counted as open for good.
constexpr std::chrono::minutes longestOpen{1};

// The time since moment, or nothing when it is unset or has lapsed: 59 seconds is returned,
// exactly 60 is not. The steady clock keeps changes of the system time out of it.
std::optional<std::chrono::steady_clock::duration>
since(const std::optional<std::chrono::steady_clock::time_point>& moment) {
    if (!moment) {
        return std::nullopt;
    }
    const auto passed = std::chrono::steady_clock::now() - *moment;
    return passed < longestOpen ? std::optional(passed) : std::nullopt;
}

} // namespace

bool BusMenu::saidOpen() const {
    return since(saidOpenAt_).has_value();
}

std::optional<std::chrono::steady_clock::duration> BusMenu::askedToShowFor() const {
    return since(askedAt_);
}

// Handles a batch against one refreshed layout, noting clicks first and acting on them after the
// reply. With three entries, clicks on 2 and 7 answer with 7 as the unknown id and then choose 2.
void BusMenu::eventGroup(const QDBusMessage& call) {
    const QDBusArgument events = call.arguments()[0].value<QDBusArgument>();
    refresh();
    QList<int> unknown;
    std::vector<int> clicked;
    bool anyKnown = false;
    events.beginArray();
    while (!events.atEnd()) {
        int id = 0;
        QString eventId;
        QDBusVariant data;
        uint timestamp = 0;
        events.beginStructure();
        // All four fields are read even for an unknown id, since the cursor must reach the end of
        // the structure before the next event can be read.
        events >> id >> eventId >> data >> timestamp;
        events.endStructure();
        if (!knownId(id)) {
            unknown.push_back(id);
            continue;
        }
        anyKnown = true;
        opened(id, eventId);
        // Several clicks on one item in the same batch choose it once.
        if (eventId == QLatin1String("clicked") &&
            std::find(clicked.begin(), clicked.end(), id) == clicked.end()) {
            clicked.push_back(id);
        }
    }
    events.endArray();
    // Refused only when every event names an unknown id; an empty batch is answered with an empty
    // list.
    if (!anyKnown && !unknown.isEmpty()) {
        object_->refuse(call, QDBusError::InvalidArgs, QStringLiteral("no such menu items"));
        return;
    }
    object_->answer(call, {QVariant::fromValue(unknown)});
    for (const int id : clicked) {
        choose(id);
    }
}

// A host calls this just before it shows a menu, so asking for the root starts the time that
// askedToShowFor reports. The answer tells it whether to fetch the layout again.
void BusMenu::aboutToShow(const QDBusMessage& call) {
    const int id = call.arguments()[0].toInt();
    const bool changed = refresh();
    if (id == 0) {
        askedAt_ = std::chrono::steady_clock::now();
    }
    if (!knownId(id)) {
        object_->refuse(call, QDBusError::InvalidArgs, noItem(id));
        return;
    }
    object_->answer(call, {changed});
}

// Unlike aboutToShow, this refuses nothing: unknown ids go back in the second list. When the menu
// changed, every known id asked for is reported, because refresh compares whole menus and not
// single items.
void BusMenu::aboutToShowGroup(const QDBusMessage& call) {
    const QList<int> ids = qdbus_cast<QList<int>>(call.arguments()[0]);
    const bool changed = refresh();
    QList<int> updates;
    QList<int> unknown;
    if (ids.contains(0)) {
        askedAt_ = std::chrono::steady_clock::now();
    }
    for (const int id : ids) {
        if (!knownId(id)) {
            unknown.push_back(id);
        } else if (changed) {
            updates.push_back(id);
        }
    }
    object_->answer(call, {QVariant::fromValue(updates), QVariant::fromValue(unknown)});
}

// A click on an item the menu offers now: a separator or a greyed item
// (every item of a disabled window is) does nothing.
void BusMenu::choose(int id) {
    // The root passes knownId but has no entry, and id - 1 would fall outside the vector.
    if (id < 1 || !knownId(id)) {
        return;
    }
    // A copy, so the entry stays valid if the chosen hook leads to a refresh that replaces the
    // layout.
    const TrayMenuEntry entry = layout_->entries[static_cast<std::size_t>(id - 1)];
    if (!entry.separator && entry.enabled && hooks_.chosen) {
        hooks_.chosen(entry.command);
    }
}

// Turns Windows mnemonic marks into dbusmenu's, where "_" marks the access key and "__" is a plain
// underscore. "&Save_As && Quit" becomes "_Save__As & Quit".
QString menuLabel(const QString& text) {
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
            label += u'&';
            // Skips the second ampersand of the pair, which would otherwise be read as a mark of
            // its own.
            ++i;
        } else if (c == u'&') {
            label += u'_';
        } else {
            label += c;
        }
    }
    return label;
}

} // namespace pelmar
