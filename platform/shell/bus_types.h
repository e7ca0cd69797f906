// The StatusNotifierItem's types on the bus, how they are written and read,
// and the item's interface as D-Bus XML.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

class QDBusArgument;

namespace pelmar {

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

QDBusArgument& operator<<(QDBusArgument& argument, const BusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, BusImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const BusToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, BusToolTip& tip);

// Makes the types known to Qt D-Bus; the first call does, the others nothing.
void registerItemTypes();

// The icon as the item's IconPixmap: one image, none for a null image.
QList<BusImage> busImages(const QImage& image);

// The org.kde.StatusNotifierItem interface as the item answers Introspect.
extern const char* const itemIntrospection;

} // namespace pelmar

Q_DECLARE_METATYPE(pelmar::BusImage)
Q_DECLARE_METATYPE(pelmar::BusToolTip)
