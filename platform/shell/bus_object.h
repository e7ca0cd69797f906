// One object of ours on the session bus, with the calls it answers. Any
// client on the bus may call it with anything, so every call is checked
// before it is handled: an unknown method, arguments of another signature
// than the method's, or an unknown property get an error, and the handler
// sees only calls whose arguments it can read as it expects.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

namespace pelmar {

// Whether a session bus is there to connect to. Without one, connecting would
// have the bus library launch a bus of its own that outlives the program.
bool sessionBusKnown();

class BusObject : public QDBusVirtualObject {
public:
    using Handler = std::function<void(const QDBusMessage& call)>;
    struct Method {
        QString member;
        QString signature; // of the arguments it takes
        Handler handle;
    };

    // interfaces: the names the object's interface answers to, the first
    // being its own; introspection: its description as D-Bus XML.
    BusObject(const QDBusConnection& connection, QStringList interfaces, QString introspection,
              std::vector<Method> methods);
    ~BusObject() override;
    BusObject(const BusObject&) = delete;
    BusObject& operator=(const BusObject&) = delete;

    // Takes the path on the bus; false when another object has it.
    bool exportAt(const QString& path);
    bool exported() const { return !path_.isEmpty(); }

    // The properties org.freedesktop.DBus.Properties reads; none is writable.
    void setProperties(QVariantMap properties) { properties_ = std::move(properties); }
    const QVariantMap& properties() const { return properties_; }

    // The reply to a call, or an error; neither where the caller asked for no reply.
    void answer(const QDBusMessage& call, const QVariantList& arguments = {}) const;
    void refuse(const QDBusMessage& call, QDBusError::ErrorType type, const QString& text) const;
    void emitSignal(const QString& name, const QVariantList& arguments = {}) const;

    // How many calls reached the object since it was made.
    std::uint64_t calls() const { return calls_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool dispatch(const QDBusMessage& message);
    bool ownInterface(const QString& name) const;
    void call(const Method& method, const QDBusMessage& message) const;
    void getProperty(const QDBusMessage& call) const;
    void getAllProperties(const QDBusMessage& call) const;
    void setProperty(const QDBusMessage& call) const;

    QDBusConnection connection_;
    QStringList interfaces_;
    QString introspection_;
    std::vector<Method> methods_;
    std::vector<Method> propertyMethods_;
    QVariantMap properties_;
    QString path_;
    std::uint64_t calls_ = 0;
};

} // namespace pelmar
