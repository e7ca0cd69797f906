#include "xembed_tray.h"

#include "x11_display.h"
#include "xcb_reply.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSysInfo>

#include <cmath>

#include <algorithm>
#include <optional>
#include <string>

#include <xcb/xcb.h>

namespace pelmar {

class XEmbedTray::IconWidget : public QWidget {
public:
    IconWidget(const XEmbedTray& tray)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
          tray_(tray) {
        setAttribute(Qt::WA_QuitOnClose, false);
        setAttribute(Qt::WA_AlwaysShowToolTips, true);
        resize(22, 22);
        static const bool accessible = [] {
            QAccessible::installFactory(accessibleOf);
            return true;
        }();
        (void)accessible;
    }

    ~IconWidget() override {
        const std::optional<X11Display> display = x11Display();
        if (display && gc_ != 0) {
            xcb_free_gc(display->connection, gc_);
            xcb_flush(display->connection);
        }
    }
    IconWidget(const IconWidget&) = delete;
    IconWidget& operator=(const IconWidget&) = delete;

    // Shows a new chart: its pixels go straight to the window, where the
    // server takes them as they are. Qt's backing store would wait for the
    // server after each of its shared-memory puts, a round trip that wakes
    // the loop and Qt's event thread at every new chart. Elsewhere, and
    // for exposures, Qt paints the window.
    void showChart() {
        if (!putPixels()) {
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), picture());
    }

private:
    // The whole window as it shows the chart: the chart square in the
    // middle of whatever size the tray gave, made at the slot's size in the
    // screen's own pixels, on white.
    QImage picture() const {
        const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        QImage whole(size() * ratio, QImage::Format_RGB32);
        whole.setDevicePixelRatio(ratio);
        QPainter painter(&whole);
        painter.fillRect(rect(), Qt::white);
        if (!tray_.image_.isNull()) {
            const int side = static_cast<int>(std::lround(std::min(width(), height()) * ratio));
            QImage chart = slotPicture(tray_.image_, side);
            chart.setDevicePixelRatio(ratio);
            const QSizeF shown = QSizeF(chart.size()) / ratio;
            painter.drawImage(
                QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), chart);
        }
        return whole;
    }

    // Puts the picture into the window as a 32-bit ZPixmap, which is what a
    // window of depth 24 or 32 on a least-significant-byte-first server
    // takes from a little-endian client; false where the window is not one.
    bool putPixels() {
        const std::optional<X11Display> display = x11Display();
        if (!display || internalWinId() == 0 || !testAttribute(Qt::WA_Mapped) ||
            xcb_get_setup(display->connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
            QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            return false;
        }
        xcb_connection_t* connection = display->connection;
        const auto window = static_cast<xcb_window_t>(internalWinId());
        if (window != drawn_) {
            learnDepth(connection, window);
        }
        if (depth_ != 24 && depth_ != 32) {
            return false;
        }
        const QImage shown = picture();
        const auto bytes = static_cast<std::uint32_t>(shown.sizeInBytes());
        if (bytes + 24 > xcb_get_maximum_request_length(connection) * 4U) {
            return false;
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc_,
                      static_cast<std::uint16_t>(shown.width()),
                      static_cast<std::uint16_t>(shown.height()), 0, 0, 0, depth_, bytes,
                      shown.constBits());
        xcb_flush(connection);
        return true;
    }

    // The depth of the window Qt made, asked once per window, and a GC to
    // put pixels with.
    void learnDepth(xcb_connection_t* connection, xcb_window_t window) {
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        drawn_ = window;
        depth_ = geometry != nullptr ? geometry->depth : 0;
        if (gc_ != 0) {
            xcb_free_gc(connection, gc_);
        }
        gc_ = xcb_generate_id(connection);
        xcb_create_gc(connection, gc_, window, 0, nullptr);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) {
            return;
        }
        if (event->button() == Qt::LeftButton && tray_.hooks_.click) {
            tray_.hooks_.click();
        } else if (event->button() == Qt::RightButton && tray_.hooks_.context) {
            tray_.hooks_.context();
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // The second press of a double click: its release counts as the
        // second click, as every release does.
        event->accept();
    }

private:
    // A button to screen readers, where the tray shows it: Qt knows the
    // window only at the origin of the tray's window it was embedded in.
    class Accessible final : public QAccessibleWidget {
    public:
        explicit Accessible(IconWidget* icon) : QAccessibleWidget(icon, QAccessible::Button) {}

        // The tip's first line names the icon, the rest describes it; read
        // when asked, and never announced: a change of band is the chart's
        // to announce.
        QString text(QAccessible::Text t) const override {
            const QString tip = widget()->toolTip();
            if (t == QAccessible::Name) {
                return tip.section(QLatin1Char('\n'), 0, 0);
            }
            if (t == QAccessible::Description) {
                return tip.section(QLatin1Char('\n'), 1);
            }
            return QAccessibleWidget::text(t);
        }

        QRect rect() const override {
            const std::optional<X11Display> display = x11Display();
            if (!display) {
                return QAccessibleWidget::rect();
            }
            xcb_generic_error_t* error = nullptr;
            const XcbReply<xcb_translate_coordinates_reply_t> where(xcb_translate_coordinates_reply(
                display->connection,
                xcb_translate_coordinates(display->connection,
                                          static_cast<xcb_window_t>(widget()->internalWinId()),
                                          display->root, 0, 0),
                &error));
            const XcbReply<xcb_generic_error_t> gone(error);
            if (where == nullptr) {
                return QAccessibleWidget::rect();
            }
            const qreal ratio = widget()->devicePixelRatioF();
            return {(QPointF(where->dst_x, where->dst_y) / ratio).toPoint(), widget()->size()};
        }
    };

    static QAccessibleInterface* accessibleOf(const QString& /*className*/, QObject* object) {
        auto* icon = dynamic_cast<IconWidget*>(object);
        return icon != nullptr ? new Accessible(icon) : nullptr;
    }

    const XEmbedTray& tray_;
    xcb_window_t drawn_ = XCB_WINDOW_NONE; // the window depth_ and gc_ are for
    std::uint8_t depth_ = 0;
    xcb_gcontext_t gc_ = 0;
};

namespace {

// Adds structure events (a window's destruction among them) to what this
// connection hears of the window, keeping what it heard before: an event mask
// is each client's own, and Qt's on the root is kept whole. False when there
// is no such window.
bool addStructureEvents(xcb_connection_t* connection, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), &error));
    const XcbReply<xcb_generic_error_t> noSuchWindow(error);
    if (attributes == nullptr) {
        return false;
    }
    const std::uint32_t before = attributes->your_event_mask;
    const std::uint32_t mask = before | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (mask != before) {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    return true;
}

} // namespace

bool isTrayManager(std::uint32_t named, std::uint32_t owner, const X11ClientIds& ours) {
    return named != 0 && named == owner && !ours.madeWindow(named);
}

QImage slotPicture(const QImage& chart, int side) {
    if (chart.isNull() || side <= 0 || chart.size() == QSize(side, side)) {
        return chart;
    }
    return chart.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

XEmbedTray::XEmbedTray(Hooks hooks) : hooks_(std::move(hooks)) {
    const std::optional<X11Display> display = x11Display();
    if (!display) {
        return;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(display->screenNumber);
    selection_ = x11Atom(name.c_str());
    if (selection_ == XCB_ATOM_NONE) {
        return;
    }
    root_ = display->root;
    events_ =
        std::make_unique<X11EventWatch>([this](const void* event) { return handleEvent(event); });
    // Managers announce themselves to clients selecting structure events on the root.
    addStructureEvents(display->connection, display->root);
    followOwner(selectionOwner());
}

XEmbedTray::~XEmbedTray() = default;

QWidget* XEmbedTray::iconWidget() const {
    return icon_.get();
}

// The selection's owner as the server has it now; 0 for none.
std::uint32_t XEmbedTray::selectionOwner() const {
    const std::optional<X11Display> display = x11Display();
    if (!display || selection_ == XCB_ATOM_NONE) {
        return 0;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        display->connection, xcb_get_selection_owner(display->connection, selection_), nullptr));
    return owner != nullptr ? owner->owner : 0;
}

// Follows the window an announcement names, if it is the selection's owner.
// The owner is asked again once the window's destruction would be heard of:
// a manager that went away in between sends none, and would be followed for
// good.
void XEmbedTray::followOwner(std::uint32_t named) {
    const std::optional<X11Display> display = x11Display();
    if (!display || named == manager_ || !isTrayManager(named, selectionOwner(), display->ours)) {
        return;
    }
    if (!addStructureEvents(display->connection, named) || selectionOwner() != named) {
        return;
    }
    watchManager(named);
}

void XEmbedTray::watchManager(std::uint32_t window) {
    icon_.reset();
    manager_ = window;
    if (wanted_) {
        dock();
    }
    if (hooks_.trayChanged) {
        hooks_.trayChanged();
    }
}

void XEmbedTray::managerGone() {
    manager_ = 0;
    // The server gives the embedded window back to the root: it goes.
    icon_.reset();
    if (hooks_.trayChanged) {
        hooks_.trayChanged();
    }
}

void XEmbedTray::setDocked(bool docked) {
    wanted_ = docked;
    if (!docked) {
        icon_.reset();
    } else if (icon_ == nullptr && manager_ != 0) {
        dock();
    }
}

void XEmbedTray::dock() {
    const std::optional<X11Display> display = x11Display();
    if (!display) {
        return;
    }
    icon_ = std::make_unique<IconWidget>(*this);
    icon_->setToolTip(toolTip_);
    const auto window = static_cast<xcb_window_t>(icon_->winId());
    // XEmbed protocol version 0; the embedder maps the window.
    const std::uint32_t info[2] = {0, 1};
    const xcb_atom_t xembedInfo = x11Atom("_XEMBED_INFO");
    xcb_change_property(display->connection, XCB_PROP_MODE_REPLACE, window, xembedInfo, xembedInfo,
                        32, 2, info);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = manager_;
    request.type = x11Atom("_NET_SYSTEM_TRAY_OPCODE");
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
    request.data.data32[2] = window;
    xcb_send_event(display->connection, 0, manager_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(display->connection);
    // Shown once the tray has taken it in (reparented); until then the
    // window stays unmapped, so that a tray that never docks it leaves
    // nothing at the screen's corner.
}

// The tray took the icon window into a window of its own, or gave it back to
// the root (a tray ending does): only inside a tray is it shown.
void XEmbedTray::reparented(std::uint32_t window, std::uint32_t parent) {
    if (icon_ == nullptr || window != icon_->internalWinId()) {
        return;
    }
    if (parent == root_) {
        icon_.reset();
        return;
    }
    // The tray may have sized the slot already: the widget takes the size
    // the server has, so that showing it does not size the window back to
    // what Qt had made it.
    const std::optional<X11Display> display = x11Display();
    if (display) {
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
            display->connection, xcb_get_geometry(display->connection, window), nullptr));
        const qreal ratio = icon_->devicePixelRatioF() > 0 ? icon_->devicePixelRatioF() : 1.0;
        if (geometry != nullptr && geometry->width > 0 && geometry->height > 0) {
            const QSize slot = (QSizeF(geometry->width, geometry->height) / ratio).toSize();
            if (slot != icon_->size()) {
                icon_->resize(slot);
            }
        }
    }
    icon_->show();
}

// The tray exposed or resized the icon window: it is painted again, at the
// size it has now, whether or not the chart changed since. Qt handles the
// event first; the paint follows it.
void XEmbedTray::iconNeedsPaint(std::uint32_t window) {
    if (icon_ != nullptr && window == icon_->internalWinId()) {
        icon_->update();
    }
}

void XEmbedTray::setImage(const QImage& shown) {
    image_ = shown;
    if (icon_ != nullptr) {
        icon_->showChart();
    }
}

void XEmbedTray::setToolTip(const QString& text) {
    toolTip_ = text;
    if (icon_ != nullptr) {
        icon_->setToolTip(text);
    }
}

bool XEmbedTray::handleEvent(const void* raw) {
    const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
    switch (event.response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == x11Atom("MANAGER") && message.format == 32 &&
            message.data.data32[1] == selection_) {
            followOwner(message.data.data32[2]);
        }
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        reparented(moved.window, moved.parent);
        break;
    }
    case XCB_EXPOSE: {
        const auto& exposed = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (exposed.count == 0) {
            iconNeedsPaint(exposed.window);
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        iconNeedsPaint(configured.window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (manager_ != 0 && destroyed.window == manager_) {
            managerGone();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace pelmar
