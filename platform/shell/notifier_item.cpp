#include "notifier_item.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileInfo>

namespace pelmar {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString menuPath = QStringLiteral("/MenuBar");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// How long a call to the watcher may take before it is given up.
constexpr int callTimeoutMs = 2000;

// Whether a session bus is there to connect to. Without one, connecting would
// have the bus library launch a bus of its own that outlives the program.
bool sessionBusKnown() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

// One image of an icon: width, height and ARGB32 pixels in network byte order.
struct BusImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

struct BusToolTip {
    QString iconName;
    QList<BusImage> images;
    QString title;
    QString text;
};

// One item of a dbusmenu layout: id, properties and the items below it.
struct BusMenuItem {
    int id = 0;
    QVariantMap properties;
    QList<BusMenuItem> children;
};

struct BusMenuProperties {
    int id = 0;
    QVariantMap properties;
};

} // namespace pelmar

Q_DECLARE_METATYPE(pelmar::BusImage)
Q_DECLARE_METATYPE(pelmar::BusToolTip)
Q_DECLARE_METATYPE(pelmar::BusMenuItem)
Q_DECLARE_METATYPE(pelmar::BusMenuProperties)

namespace pelmar {

QDBusArgument& operator<<(QDBusArgument& argument, const BusImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const BusToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const BusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const BusMenuItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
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

void registerBusTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<BusImage>();
        qDBusRegisterMetaType<QList<BusImage>>();
        qDBusRegisterMetaType<BusToolTip>();
        qDBusRegisterMetaType<BusMenuItem>();
        qDBusRegisterMetaType<BusMenuProperties>();
        qDBusRegisterMetaType<QList<BusMenuProperties>>();
        return true;
    }();
    (void)registered;
}

QList<BusImage> busImages(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    BusImage out{argb.width(), argb.height(), {}};
    out.pixels.reserve(argb.width() * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = row[x];
            out.pixels.append(static_cast<char>(qAlpha(pixel)));
            out.pixels.append(static_cast<char>(qRed(pixel)));
            out.pixels.append(static_cast<char>(qGreen(pixel)));
            out.pixels.append(static_cast<char>(qBlue(pixel)));
        }
    }
    return {out};
}

// Calls on one object path go to the function given.
class BusObject : public QDBusVirtualObject {
public:
    using Handler = std::function<bool(const QDBusMessage&)>;
    BusObject(QString introspection, Handler handler)
        : introspection_(std::move(introspection)), handler_(std::move(handler)) {}

    QString introspect(const QString& /*path*/) const override { return introspection_; }
    bool handleMessage(const QDBusMessage& message,
                       const QDBusConnection& /*connection*/) override {
        return handler_(message);
    }

private:
    QString introspection_;
    Handler handler_;
};

const char* const itemIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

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

} // namespace

QString menuLabel(const QString& text) {
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
            label += u'&';
            ++i;
        } else if (c == u'&') {
            label += u'_';
        } else {
            label += c;
        }
    }
    return label;
}

class NotifierItem::Bus {
public:
    Bus(const QString& title, Hooks hooks)
        : connection_(QStringLiteral("pelmar-no-bus")), title_(title), hooks_(std::move(hooks)),
          itemObject_(QString::fromUtf8(itemIntrospection),
                      [this](const QDBusMessage& m) { return handleItem(m); }),
          menuObject_(QString::fromUtf8(menuIntrospection),
                      [this](const QDBusMessage& m) { return handleMenu(m); }) {
        if (sessionBusKnown()) {
            connection_ = QDBusConnection::sessionBus();
        }
        if (!connection_.isConnected()) {
            return;
        }
        registerBusTypes();
        if (!connection_.registerVirtualObject(itemPath, &itemObject_) ||
            !connection_.registerVirtualObject(menuPath, &menuObject_)) {
            connection_.unregisterObject(itemPath);
            return;
        }
        exported_ = true;
        watcher_ = std::make_unique<QDBusServiceWatcher>(watcherService, connection_,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                         [this](const QString&, const QString&, const QString& owner) {
                             watcherChanged(!owner.isEmpty());
                         });
        registerWithWatcher();
    }

    ~Bus() {
        if (exported_) {
            connection_.unregisterObject(menuPath);
            connection_.unregisterObject(itemPath);
        }
    }

    bool inTray() const { return registered_; }
    // Only the first registration keeps the other tray waiting: after a
    // watcher that did not answer in time, the XEmbed tray serves meanwhile.
    bool deciding() const { return pending_ != nullptr && !answeredOnce_; }

    void setImage(const QImage& image) {
        images_ = busImages(image);
        emitSignal(itemPath, itemInterface, QStringLiteral("NewIcon"));
    }

    void setToolTip(const QString& text) {
        if (text == toolTip_) {
            return;
        }
        toolTip_ = text;
        emitSignal(itemPath, itemInterface, QStringLiteral("NewToolTip"));
    }

    void setActive(bool on) {
        if (on == active_) {
            return;
        }
        active_ = on;
        emitSignal(itemPath, itemInterface, QStringLiteral("NewStatus"), {status()});
    }

    void menuChanged() {
        const QList<BusMenuItem> now = menuItems();
        if (sameMenu(now, lastMenu_)) {
            return;
        }
        lastMenu_ = now;
        ++revision_;
        emitSignal(menuPath, menuInterface, QStringLiteral("LayoutUpdated"),
                   {QVariant::fromValue(revision_), QVariant::fromValue(0)});
    }

    void tick() {
        if (retryDue_ && pending_ == nullptr) {
            registerWithWatcher();
        }
    }

private:
    QString status() const {
        return active_ ? QStringLiteral("Active") : QStringLiteral("Passive");
    }

    void watcherChanged(bool present) {
        const bool was = registered_;
        registered_ = false;
        retryDue_ = false;
        answeredOnce_ = false;
        if (present) {
            registerWithWatcher();
        }
        if (was && hooks_.trayChanged) {
            hooks_.trayChanged();
        }
    }

    void registerWithWatcher() {
        retryDue_ = false;
        QDBusMessage call =
            QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                           QStringLiteral("RegisterStatusNotifierItem"));
        call << connection_.baseService();
        pending_ =
            std::make_unique<QDBusPendingCallWatcher>(connection_.asyncCall(call, callTimeoutMs));
        QObject::connect(
            pending_.get(), &QDBusPendingCallWatcher::finished,
            [this](QDBusPendingCallWatcher* finished) { registrationAnswered(finished); });
        if (hooks_.trayChanged) {
            hooks_.trayChanged();
        }
    }

    void registrationAnswered(QDBusPendingCallWatcher* finished) {
        const QDBusError error = finished->error();
        answeredOnce_ = true;
        finished->deleteLater();
        (void)pending_.release();
        registered_ = !error.isValid();
        // No answer in time: the watcher may be busy; the next tick asks again.
        retryDue_ = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
                    error.type() == QDBusError::TimedOut;
        if (hooks_.trayChanged) {
            hooks_.trayChanged();
        }
    }

    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments = {}) {
        if (!exported_) {
            return;
        }
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        connection_.send(signal);
    }

    void reply(const QDBusMessage& message, const QVariantList& arguments = {}) {
        QDBusMessage answer = message.createReply();
        answer.setArguments(arguments);
        connection_.send(answer);
    }

    // Properties ---------------------------------------------------------

    QVariantMap itemProperties() const {
        BusToolTip tip{QString(), {}, toolTip_, QString()};
        return {
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), QStringLiteral("pelmar")},
            {QStringLiteral("Title"), title_},
            {QStringLiteral("Status"), status()},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(images_)},
            {QStringLiteral("ToolTip"), QVariant::fromValue(tip)},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(menuPath))},
        };
    }

    static QVariantMap menuProperties() {
        return {
            {QStringLiteral("Version"), QVariant::fromValue(3u)},
            {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
            {QStringLiteral("Status"), QStringLiteral("normal")},
            {QStringLiteral("IconThemePath"), QStringList()},
        };
    }

    bool handleProperties(const QDBusMessage& message, const QVariantMap& properties) {
        const QVariantList arguments = message.arguments();
        if (message.member() == QLatin1String("GetAll")) {
            reply(message, {properties});
            return true;
        }
        if (message.member() == QLatin1String("Get") && arguments.size() == 2) {
            const auto found = properties.find(arguments[1].toString());
            if (found == properties.end()) {
                connection_.send(
                    message.createErrorReply(QDBusError::UnknownProperty, arguments[1].toString()));
                return true;
            }
            reply(message, {QVariant::fromValue(QDBusVariant(found.value()))});
            return true;
        }
        return false;
    }

    // The item -----------------------------------------------------------

    bool handleItem(const QDBusMessage& message) {
        if (message.interface() == propertiesInterface) {
            return handleProperties(message, itemProperties());
        }
        const QString member = message.member();
        if (member == QLatin1String("Activate")) {
            reply(message);
            call(hooks_.activate);
            return true;
        }
        if (member == QLatin1String("ContextMenu")) {
            reply(message);
            call(hooks_.contextMenu);
            return true;
        }
        if (member == QLatin1String("SecondaryActivate") || member == QLatin1String("Scroll")) {
            reply(message);
            return true;
        }
        return false;
    }

    static void call(const std::function<void()>& hook) {
        if (hook) {
            hook();
        }
    }

    // The menu -----------------------------------------------------------

    QList<BusMenuItem> menuItems() {
        entries_ = hooks_.menu ? hooks_.menu() : std::vector<TrayMenuEntry>{};
        QList<BusMenuItem> items;
        int id = 0;
        for (const TrayMenuEntry& entry : entries_) {
            ++id;
            BusMenuItem item;
            item.id = id;
            if (entry.separator) {
                item.properties = {{QStringLiteral("type"), QStringLiteral("separator")}};
            } else {
                item.properties = {{QStringLiteral("label"), menuLabel(entry.text)},
                                   {QStringLiteral("enabled"), entry.enabled}};
            }
            items.push_back(item);
        }
        return items;
    }

    static bool sameMenu(const QList<BusMenuItem>& a, const QList<BusMenuItem>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].id != b[i].id || a[i].properties != b[i].properties) {
                return false;
            }
        }
        return true;
    }

    BusMenuItem layout() {
        lastMenu_ = menuItems();
        BusMenuItem root;
        root.properties = {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
        root.children = lastMenu_;
        return root;
    }

    bool handleMenu(const QDBusMessage& message) {
        if (message.interface() == propertiesInterface) {
            return handleProperties(message, menuProperties());
        }
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (member == QLatin1String("GetLayout")) {
            BusMenuItem root = layout();
            if (!arguments.isEmpty() && arguments[0].toInt() != 0) {
                root = BusMenuItem{};
                for (const BusMenuItem& item : lastMenu_) {
                    if (item.id == arguments[0].toInt()) {
                        root = item;
                    }
                }
            }
            reply(message, {QVariant::fromValue(revision_), QVariant::fromValue(root)});
            return true;
        }
        if (member == QLatin1String("GetGroupProperties")) {
            layout();
            QList<BusMenuProperties> properties;
            properties.push_back(
                {0, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}});
            for (const BusMenuItem& item : lastMenu_) {
                properties.push_back({item.id, item.properties});
            }
            reply(message, {QVariant::fromValue(properties)});
            return true;
        }
        if (member == QLatin1String("GetProperty") && arguments.size() == 2) {
            layout();
            for (const BusMenuItem& item : lastMenu_) {
                if (item.id == arguments[0].toInt()) {
                    reply(message, {QVariant::fromValue(QDBusVariant(
                                       item.properties.value(arguments[1].toString())))});
                    return true;
                }
            }
            connection_.send(message.createErrorReply(QDBusError::InvalidArgs, "no such item"));
            return true;
        }
        if (member == QLatin1String("Event") && arguments.size() >= 2) {
            reply(message);
            menuEvent(arguments[0].toInt(), arguments[1].toString());
            return true;
        }
        if (member == QLatin1String("EventGroup")) {
            const QDBusArgument events = arguments.value(0).value<QDBusArgument>();
            std::vector<std::pair<int, QString>> chosen;
            events.beginArray();
            while (!events.atEnd()) {
                int id = 0;
                QString eventId;
                QDBusVariant data;
                uint timestamp = 0;
                events.beginStructure();
                events >> id >> eventId >> data >> timestamp;
                events.endStructure();
                chosen.emplace_back(id, eventId);
            }
            events.endArray();
            reply(message, {QVariant::fromValue(QList<int>())});
            for (const auto& [id, eventId] : chosen) {
                menuEvent(id, eventId);
            }
            return true;
        }
        if (member == QLatin1String("AboutToShow")) {
            const QList<BusMenuItem> now = menuItems();
            const bool changed = !sameMenu(now, lastMenu_);
            if (changed) {
                lastMenu_ = now;
                ++revision_;
            }
            reply(message, {changed});
            return true;
        }
        if (member == QLatin1String("AboutToShowGroup")) {
            reply(message, {QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())});
            return true;
        }
        return false;
    }

    void menuEvent(int id, const QString& eventId) {
        if (eventId != QLatin1String("clicked") || id < 1 ||
            id > static_cast<int>(entries_.size())) {
            return;
        }
        const TrayMenuEntry& entry = entries_[static_cast<std::size_t>(id - 1)];
        if (!entry.separator && entry.enabled && hooks_.chosen) {
            hooks_.chosen(entry.command);
        }
    }

    QDBusConnection connection_;
    QString title_;
    Hooks hooks_;
    BusObject itemObject_;
    BusObject menuObject_;
    bool exported_ = false;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
    bool registered_ = false;
    bool retryDue_ = false;
    bool answeredOnce_ = false;
    bool active_ = false;
    QList<BusImage> images_;
    QString toolTip_;
    std::vector<TrayMenuEntry> entries_;
    QList<BusMenuItem> lastMenu_;
    uint revision_ = 1;
};

NotifierItem::NotifierItem(const QString& title, Hooks hooks)
    : bus_(std::make_unique<Bus>(title, std::move(hooks))) {}

NotifierItem::~NotifierItem() = default;

bool NotifierItem::inTray() const {
    return bus_->inTray();
}

bool NotifierItem::deciding() const {
    return bus_->deciding();
}

void NotifierItem::setImage(const QImage& image) {
    bus_->setImage(image);
}

void NotifierItem::setToolTip(const QString& text) {
    bus_->setToolTip(text);
}

void NotifierItem::setActive(bool active) {
    bus_->setActive(active);
}

void NotifierItem::menuChanged() {
    bus_->menuChanged();
}

void NotifierItem::tick() {
    bus_->tick();
}

} // namespace pelmar
