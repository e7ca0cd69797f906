/*
 * Answers the calls made to one object path from tables of member name, signature and handler. Qt
 * passes each message to handleMessage, which has dispatch look it up among the object's own
 * methods and then among the three of the properties interface. The signature is compared before a
 * handler runs, and what comes back goes through answer or refuse. path_ is set once an export has
 * succeeded; signals and the unregistering at the end both depend on it.
 */
#include "bus_object.h"

#include <QDBusVariant>
#include <QFileInfo>

#include <algorithm>

namespace pelmar {

// Nothing is connected here. A set address variable is enough, even an empty one; otherwise a bus
// entry must exist in the runtime directory, so /run/user/1000 is looked up as /run/user/1000/bus.
bool sessionBusKnown() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without the test for empty, an unset variable would make this look for /bus in the root
    // directory.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

BusObject::BusObject(const QDBusConnection& connection, QStringList interfaces,
                     QString introspection, std::vector<Method> methods)
    : connection_(connection), interfaces_(std::move(interfaces)),
      introspection_(std::move(introspection)), methods_(std::move(methods)) {
    // The handlers capture this, so they hold only while the object stays where it was made. The
    // signatures are what lets them index their arguments: "ss" guarantees getProperty two
    // strings.
    propertyMethods_ = {
        {QStringLiteral("Get"), QStringLiteral("ss"),
         [this](const QDBusMessage& m) { getProperty(m); }},
        {QStringLiteral("GetAll"), QStringLiteral("s"),
         [this](const QDBusMessage& m) { getAllProperties(m); }},
        {QStringLiteral("Set"), QStringLiteral("ssv"),
         [this](const QDBusMessage& m) { setProperty(m); }},
    };
}

BusObject::~BusObject() {
    // After a failed exportAt path_ is still empty, so a path that belongs to another object is
    // not unregistered here.
    if (exported()) {
        connection_.unregisterObject(path_);
    }
}

bool BusObject::exportAt(const QString& path) {
    // A second export is refused because path_ remembers a single path, and the first would then
    // never be unregistered.
    if (exported() || !connection_.registerVirtualObject(path, this)) {
        return false;
    }
    path_ = path;
    return true;
}

void BusObject::answer(const QDBusMessage& call, const QVariantList& arguments) const {
    if (call.isReplyRequired()) {
        connection_.send(call.createReply(arguments));
    }
}

void BusObject::refuse(const QDBusMessage& call, QDBusError::ErrorType type,
                       const QString& text) const {
    if (call.isReplyRequired()) {
        connection_.send(call.createErrorReply(type, text));
    }
}

void BusObject::emitSignal(const QString& name, const QVariantList& arguments) const {
    if (!exported()) {
        return;
    }
    // The signal goes out under the first interface name, so interfaces_ must not be empty.
    QDBusMessage signal = QDBusMessage::createSignal(path_, interfaces_.front(), name);
    signal.setArguments(arguments);
    connection_.send(signal);
}

QString BusObject::introspect(const QString& /*path*/) const {
    return introspection_;
}

// Nothing a handler throws (memory exhausted inside Qt, say) may reach Qt's
// event loop: the call is answered with a failure instead.
bool BusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& /*connection*/) {
    try {
        return dispatch(message);
    } catch (...) {
        refuse(message, QDBusError::Failed, QStringLiteral("the call could not be carried out"));
        // True tells Qt that the message is dealt with, so it sends no error of its own.
        return true;
    }
}

// An empty name counts as ours because D-Bus lets a caller leave the interface out.
bool BusObject::ownInterface(const QString& name) const {
    return name.isEmpty() || interfaces_.contains(name);
}

// A call without an interface names a method of ours or of the properties
// interface. What is left (introspection, the calls of an interface we do
// not have) goes back to Qt, which answers it or sends the error.
bool BusObject::dispatch(const QDBusMessage& message) {
    // Counted before any check, so refused calls and those handed back to Qt count too.
    ++calls_;
    const QString interface = message.interface();
    const QString member = message.member();
    // Only the member name is compared, so of two table entries with the same name the second is
    // never reached.
    const auto named = [&](const Method& method) { return method.member == member; };
    if (ownInterface(interface)) {
        const auto found = std::find_if(methods_.begin(), methods_.end(), named);
        if (found != methods_.end()) {
            call(*found, message);
            return true;
        }
    }
    if (interface.isEmpty() || interface == propertiesInterface) {
        const auto found = std::find_if(propertyMethods_.begin(), propertyMethods_.end(), named);
        if (found != propertyMethods_.end()) {
            call(*found, message);
            return true;
        }
    }
    // An unknown member is refused here only if the caller named one of these interfaces.
    // Introspect sent without an interface falls through to false and so still reaches Qt.
    if (!interface.isEmpty() && (ownInterface(interface) || interface == propertiesInterface)) {
        refuse(message, QDBusError::UnknownMethod,
               QStringLiteral("no method %1 in %2").arg(member, interface));
        return true;
    }
    return false;
}

void BusObject::call(const Method& method, const QDBusMessage& message) const {
    // The match is exact: a method declared "ii" refuses a call carrying "iu" or a single "i".
    if (message.signature() != method.signature) {
        refuse(message, QDBusError::InvalidArgs,
               QStringLiteral("%1 takes (%2), not (%3)")
                   .arg(method.member, method.signature, message.signature()));
        return;
    }
    method.handle(message);
}

void BusObject::getProperty(const QDBusMessage& call) const {
    const QVariantList arguments = call.arguments();
    const QString interface = arguments[0].toString();
    const QString name = arguments[1].toString();
    if (!ownInterface(interface)) {
        refuse(call, QDBusError::UnknownInterface,
               QStringLiteral("no interface %1").arg(interface));
        return;
    }
    const auto found = properties_.constFind(name);
    if (found == properties_.constEnd()) {
        refuse(call, QDBusError::UnknownProperty, QStringLiteral("no property %1").arg(name));
        return;
    }
    // Get returns a variant, and the QDBusVariant makes it one; a bare string would go out as "s"
    // instead of "v".
    answer(call, {QVariant::fromValue(QDBusVariant(found.value()))});
}

void BusObject::getAllProperties(const QDBusMessage& call) const {
    const QString interface = call.arguments()[0].toString();
    if (!ownInterface(interface)) {
        refuse(call, QDBusError::UnknownInterface,
               QStringLiteral("no interface %1").arg(interface));
        return;
    }
    // The whole map is one argument, a{sv}, and Qt writes its values as variants without further
    // wrapping.
    answer(call, {properties_});
}

// Every branch refuses. The order makes the error name the first thing wrong: the interface, then
// the property, and read-only for one that exists.
void BusObject::setProperty(const QDBusMessage& call) const {
    const QVariantList arguments = call.arguments();
    const QString interface = arguments[0].toString();
    const QString name = arguments[1].toString();
    if (!ownInterface(interface)) {
        refuse(call, QDBusError::UnknownInterface,
               QStringLiteral("no interface %1").arg(interface));
    } else if (!properties_.contains(name)) {
        refuse(call, QDBusError::UnknownProperty, QStringLiteral("no property %1").arg(name));
    } else {
        refuse(call, QDBusError::PropertyReadOnly, QStringLiteral("%1 is read only").arg(name));
    }
}

} // namespace pelmar
