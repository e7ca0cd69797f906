// The one place where a window's logical coordinates (Qt's, which grow with
// the screen's scale) and its device pixels (what the program sees as its
// client area, mouse positions included) are converted.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include <cmath>

namespace pelmar {

inline qreal pixelRatio(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

inline QSize toDevice(const QWidget& widget, QSize logical) {
    const qreal ratio = pixelRatio(widget);
    return QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                 static_cast<int>(std::lround(logical.height() * ratio)));
}

// The pointer in the window's client coordinates, which are device pixels,
// from Qt's logical position in the widget; and back.
inline QPoint clientPoint(const QWidget& widget, QPointF logical) {
    return (logical * pixelRatio(widget)).toPoint();
}

inline QPoint logicalPoint(const QWidget& widget, QPoint client) {
    return (QPointF(client) / pixelRatio(widget)).toPoint();
}

// The client area of a minimized window: the desktop's 32 x 32 icon, in
// device pixels.
inline QSize iconSizeFor(const QWidget& widget) {
    return toDevice(widget, QSize(32, 32));
}

} // namespace pelmar
