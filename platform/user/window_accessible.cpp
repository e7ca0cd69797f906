/*
 * Gives screen readers a tree of three levels: the window, its chart and the chart's parts. Qt
 * asks the factory for the top object, which registers the chart; the chart registers a part only
 * when it is first needed. Chart and parts have no QObject, so they are held by QAccessible ids
 * and each owner deletes its children. Texts and bounds are not copied but read from the window's
 * ChartInfo at the time of asking, so they follow the chart and turn empty once the window is
 * gone. Change events find their target down the same path.
 */
#include "window_accessible.h"

#include "device_pixels.h"
#include "user_state.h"
#include "window_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace pelmar {

namespace {

// The pointer leads into the Window itself and is good only while that window lives, so the
// objects below keep the handle and ask again on each call.
const ChartInfo* chartOf(HWND hWnd) {
    const Window* window = findWindow(hWnd);
    return window != nullptr ? &window->chart : nullptr;
}

// A rectangle of the client area (device pixels) on the screen, as
// accessibility reports extents: in the desktop's logical pixels.
QRect onScreen(const QWidget& widget, const QRect& client) {
    // Aligning rounds outwards, so a part's edge is not cut off, and the clip keeps the extent
    // inside the widget. At a ratio of 1.5 a client rectangle at (30, 15) of 100 by 50 becomes
    // (20, 10) of about 66.7 by 33.3, aligned to 67 by 34.
    const qreal ratio = pixelRatio(widget);
    const QRect logical = QRectF(QPointF(client.topLeft()) / ratio, QSizeF(client.size()) / ratio)
                              .toAlignedRect()
                              .intersected(widget.rect());
    return QRect(widget.mapToGlobal(logical.topLeft()), logical.size());
}

QAccessibleInterface* interfaceOf(QAccessible::Id id) {
    return id != 0 ? QAccessible::accessibleInterface(id) : nullptr;
}

class ChartAccessible;

// One part of the chart: an object of its own with no QObject, as a table's
// cells are; the chart that makes it deletes it.
class ChartPartAccessible final : public QAccessibleInterface {
public:
    ChartPartAccessible(const ChartAccessible& chart, HWND hWnd, QWidget* widget, int index)
        : chart_(chart), handle_(hWnd), widget_(widget), index_(index) {}

    bool isValid() const override { return widget_ != nullptr && part() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ != nullptr ? widget_->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        const ChartPart* shown = part();
        if (shown == nullptr) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return shown->name;
        case QAccessible::Description:
            return shown->text;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    QRect rect() const override {
        const ChartPart* shown = part();
        return shown != nullptr && widget_ != nullptr ? onScreen(*widget_, shown->bounds) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    // Looked up by index each time, since the chart may have changed since the last call. When it
    // goes from five parts to three, objects 3 and 4 stay registered but turn invalid, and they
    // answer again if the parts return. index_ is not negative, as ChartAccessible::child numbers
    // its parts from 0.
    const ChartPart* part() const {
        const ChartInfo* chart = chartOf(handle_);
        if (chart == nullptr || index_ >= static_cast<int>(chart->parts.size())) {
            return nullptr;
        }
        return &chart->parts[static_cast<std::size_t>(index_)];
    }

    // A plain reference is enough: the chart's destructor deletes its parts, so they do not
    // outlive it.
    const ChartAccessible& chart_;
    HWND handle_;
    QPointer<QWidget> widget_;
    int index_;
};

// The client area as a chart: its name is the first line of the text, its
// description the whole text, its children the parts.
class ChartAccessible final : public QAccessibleInterface {
public:
    ChartAccessible(HWND hWnd, QWidget* widget) : handle_(hWnd), widget_(widget) {}
    // The parts have no QObject whose end would remove them from Qt's cache, so they must be
    // deleted here by id.
    ~ChartAccessible() override {
        for (const QAccessible::Id id : parts_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    ChartAccessible(const ChartAccessible&) = delete;
    ChartAccessible& operator=(const ChartAccessible&) = delete;

    bool isValid() const override { return widget_ != nullptr && chartOf(handle_) != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ != nullptr ? widget_->windowHandle() : nullptr;
    }

    // x and y are screen coordinates, like the rectangles the parts report. Where bounds overlap
    // the part with the lowest index wins, and the walk registers parts not asked for before.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* part = child(i);
            if (part != nullptr && part->rect().contains(x, y)) {
                return part;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        return widget_ != nullptr ? QAccessible::queryAccessibleInterface(widget_) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // Filled without gaps so that a position in parts_ equals the part's index: asking a fresh
        // chart for part 2 registers 0, 1 and 2. Later calls find the same objects, so a part
        // keeps its id while the chart's object lives.
        while (static_cast<int>(parts_.size()) <= index) {
            auto* part =
                new ChartPartAccessible(*this, handle_, widget_, static_cast<int>(parts_.size()));
            parts_.push_back(QAccessible::registerAccessibleInterface(part));
        }
        return interfaceOf(parts_[static_cast<std::size_t>(index)]);
    }
    int childCount() const override {
        const ChartInfo* chart = chartOf(handle_);
        return chart != nullptr ? static_cast<int>(chart->parts.size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            if (interfaceOf(parts_[i]) == child) {
                // parts_ may be longer than the chart is now; an object left over from a longer
                // chart no longer counts as a child.
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
            }
        }
        return -1;
    }

    QString text(QAccessible::Text t) const override {
        const ChartInfo* chart = chartOf(handle_);
        if (chart == nullptr) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return chart->text.section(QLatin1Char('\n'), 0, 0);
        case QAccessible::Description:
            return chart->text;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    QRect rect() const override {
        return widget_ != nullptr ? QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size())
                                  : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Chart; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    HWND handle_;
    QPointer<QWidget> widget_;
    mutable std::vector<QAccessible::Id> parts_;
};

QAccessibleInterface* ChartPartAccessible::parent() const {
    // QAccessibleInterface hands parents out as non-const pointers; the chart was created
    // non-const, so the cast is allowed.
    return const_cast<ChartAccessible*>(&chart_);
}

// The window: a frame named by its title, minimized too (Qt would name a
// minimized window by its icon text, which a window of USER does not have),
// with the chart as its one child.
class WindowAccessible final : public QAccessibleWidget {
public:
    WindowAccessible(WindowWidget* widget, HWND hWnd)
        : QAccessibleWidget(widget, QAccessible::Window),
          chart_(QAccessible::registerAccessibleInterface(new ChartAccessible(hWnd, widget))) {}
    ~WindowAccessible() override { QAccessible::deleteAccessibleInterface(chart_); }
    WindowAccessible(const WindowAccessible&) = delete;
    WindowAccessible& operator=(const WindowAccessible&) = delete;

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return widget()->windowTitle();
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? interfaceOf(chart_) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == interfaceOf(chart_) ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* chart = interfaceOf(chart_);
        return chart != nullptr && chart->rect().contains(x, y) ? chart : nullptr;
    }

private:
    QAccessible::Id chart_;
};

QAccessibleInterface* windowAccessible(const QString& /*className*/, QObject* object) {
    // Null for any other kind of object leaves Qt to find an interface for it elsewhere.
    auto* widget = dynamic_cast<WindowWidget*>(object);
    return widget != nullptr ? new WindowAccessible(widget, widget->handle()) : nullptr;
}

} // namespace

void installWindowAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)installed;
}

void announceChartChange(HWND hWnd, int part, bool name) {
    const Window* window = findWindow(hWnd);
    QWidget* widget = window != nullptr ? window->widget() : nullptr;
    // With accessibility inactive there is no one to tell, and the objects are not built for
    // nothing.
    if (widget == nullptr || !QAccessible::isActive()) {
        return;
    }
    // The query makes the window's object if it does not exist yet, and child makes the part, so
    // the event has a registered object to name. A part number past the chart's present count
    // gives null, and nothing is sent.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(widget);
    QAccessibleInterface* chart = top != nullptr ? top->child(0) : nullptr;
    QAccessibleInterface* target = chart != nullptr && part >= 0 ? chart->child(part) : chart;
    if (target == nullptr) {
        return;
    }
    // Built from the interface, since chart and parts have no QObject to name in the event.
    QAccessibleEvent event(target,
                           name ? QAccessible::NameChanged : QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace pelmar
