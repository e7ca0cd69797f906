/*
 * Converts icon images and tooltips to and from their D-Bus form and holds the XML that describes
 * the item. The order in which the operators stream the fields is the type on the bus, (iiay) for
 * an image and (sa(iiay)ss) for a tooltip, and the XML states the same types, so they have to
 * change together. registerItemTypes must have run before such a value is put into a message.
 */
#include "bus_types.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QtEndian>

namespace pelmar {

QDBusArgument& operator<<(QDBusArgument& argument, const BusImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order they were written; any other order would not fit the signature.
const QDBusArgument& operator>>(const QDBusArgument& argument, BusImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const BusToolTip& tip) {
    argument.beginStructure();
    // The list is written through the image operator above, and even an empty one needs the
    // registered signature of BusImage for its element type.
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

void registerItemTypes() {
    // The initializer of a local static runs once, even with several threads calling, and returns
    // true only to give the static a value.
    static const bool registered = [] {
        qDBusRegisterMetaType<BusImage>();
        qDBusRegisterMetaType<QList<BusImage>>();
        qDBusRegisterMetaType<BusToolTip>();
        return true;
    }();
    (void)registered;
}

QList<BusImage> busImages(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // ARGB32 keeps each pixel as the number 0xAARRGGBB; the bus wants its
    // bytes in that order, which is the number in big-endian order.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Widened before multiplying, so that the sizes are not computed in int. An image 2 wide and 3
    // high has rows of 8 bytes and 24 bytes in all, its last row starting at 16.
    const qsizetype rowBytes = qsizetype{argb.width()} * 4;
    BusImage out{argb.width(), argb.height(), {}};
    out.pixels.resize(rowBytes * argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        // The count is in pixels, not bytes. The pixel 0x80FF0000 goes out as 80 FF 00 00 whatever
        // the byte order of the machine.
        qToBigEndian<quint32>(argb.constScanLine(y), argb.width(),
                              out.pixels.data() + y * rowBytes);
    }
    return {out};
}

// The xml delimiter is needed because the ToolTip type contains a parenthesis followed by a quote,
// which would end a plain raw string.
const char* const itemIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="IconAccessibleDesc" type="s" access="read"/>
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

} // namespace pelmar
