#include "window_widget.h"

#include "device_pixels.h"
#include "icon_presenter.h"
#include "messages.h"
#include "surface.h"
#include "user_state.h"
#include "window_accessible.h"
#include "window_state.h"
#include "x11_placement.h"

#include <QCloseEvent>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace pelmar {

namespace {

ShowState showStateOf(Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) {
        return ShowState::minimized;
    }
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return ShowState::maximized;
    }
    return ShowState::normal;
}

LPARAM pointParameter(QPoint p) {
    return MAKELONG(p.x(), p.y());
}

// What the window system shows again, in device pixels, grown to whole
// pixels. Qt 6 marks the expose event's region as deprecated, since its
// widgets repaint from their backing store whatever it says; it is still
// what the X server reported (the uncovered rectangles), and only the
// window's own pixels there are to be erased. An empty region stands for
// the whole window.
QRegion exposedPart(const QWidget& widget, const QExposeEvent& event) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QRegion logical = event.region();
    QT_WARNING_POP
    if (logical.isEmpty()) {
        return QRegion(QRect(QPoint(0, 0), toDevice(widget, widget.size())));
    }
    const qreal ratio = pixelRatio(widget);
    QRegion device;
    for (const QRect& rect : logical) {
        device +=
            QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect();
    }
    return device;
}

} // namespace

WindowWidget::WindowWidget(HWND hWnd) : handle_(hWnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button held reach the window procedure too.
    setMouseTracking(true);
    installWindowAccessibility();
}

bool WindowWidget::event(QEvent* event) {
    // The native window exists only from the first show on; its exposures
    // are what the system reports as the window needing paint.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
        watchExposures();
    }
    if (event->type() == QEvent::WinIdChange) {
        if (const Window* window = findWindow(handle_); window != nullptr && window->icon) {
            window->icon->nativeWindowCreated();
        }
        // Before its first map, where nothing asked for a position.
        if (const Window* window = findWindow(handle_);
            window != nullptr && window->defaultPosition && !isVisible()) {
            placeUnpositionedWindow(static_cast<std::uint32_t>(internalWinId()));
        }
    }
    return QWidget::event(event);
}

void WindowWidget::watchExposures() {
    QWindow* window = windowHandle();
    if (window != nullptr && !watchingExposures_) {
        window->installEventFilter(this);
        watchingExposures_ = true;
    }
}

bool WindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        windowSystemExposed(handle_, exposedPart(*this, *static_cast<QExposeEvent*>(event)));
    }
    return QWidget::eventFilter(watched, event);
}

void WindowWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const WindowSurface* surface = findSurface(handle_);
    const Window* window = findWindow(handle_);
    if (surface == nullptr || window == nullptr || window->state == ShowState::minimized) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // The surface is in device pixels: on a scaled screen each of its pixels
    // is one of the screen's.
    const qreal ratio = pixelRatio(*this);
    const QRectF shown(QPointF(0, 0), QSizeF(surface->image.size()) / ratio);
    painter.drawImage(shown, surface->image);
    // A surface not yet grown to a new size leaves the rest white.
    for (const QRect& rest : QRegion(rect()).subtracted(shown.toAlignedRect())) {
        painter.fillRect(rest, Qt::white);
    }
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    windowSystemResized(handle_, size());
}

void WindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        windowSystemChangedState(handle_, showStateOf(windowState()));
    }
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // The window manager's close button is the system menu's Close: the
    // window procedure decides, and the widget stays until DestroyWindow.
    event->ignore();
    postInputToQueue(handle_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        postInputToQueue(handle_, WM_RBUTTONUP, 0,
                         pointParameter(clientPoint(*this, event->position())));
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
    // As with the system's own mouse moves, only the latest position waits.
    postLatestToQueue(handle_, WM_MOUSEMOVE, 0,
                      pointParameter(clientPoint(*this, event->position())));
    event->accept();
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    // Alt+Space asks for the system menu, as a system command the window
    // procedure sees; so do the Menu key and Shift+F10, the keys that open
    // context menus on Linux desktops, where window managers often take
    // Alt+Space for their own menu.
    const bool altSpace = event->key() == Qt::Key_Space && (event->modifiers() & Qt::AltModifier);
    const bool menuKey = event->key() == Qt::Key_Menu;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (altSpace || menuKey || shiftF10) {
        postInputToQueue(handle_, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pelmar
