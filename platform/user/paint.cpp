// What is left to paint: InvalidateRect, UpdateWindow, BeginPaint, EndPaint.
#include "paint.h"

#include "messages.h"
#include "surface.h"
#include "user_state.h"

namespace pelmar {

namespace {

// Without a surface the rectangle is empty, which makes invalidate drop the request.
QRect clientRectOf(HWND hWnd) {
    const WindowSurface* surface = findSurface(hWnd);
    return surface != nullptr ? QRect(QPoint(0, 0), surface->image.size()) : QRect();
}

// RECT's right and bottom lie outside it, as QRect's do not.
QRect fromRect(const RECT& rc) {
    // A RECT of 0, 0, 10, 5 becomes the points (0, 0) to (9, 4), still 10 wide and 5 high. With
    // right equal to left the result is empty and adds nothing to a region.
    return QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
}

RECT toRect(const QRect& rect) {
    if (rect.isEmpty()) {
        return RECT{};
    }
    return RECT{static_cast<INT>(rect.left()), static_cast<INT>(rect.top()),
                static_cast<INT>(rect.right() + 1), static_cast<INT>(rect.bottom() + 1)};
}

// The update region grows by part (client coordinates), or by the whole
// client area when part is null.
void invalidate(Window& window, const QRegion* part, bool erase) {
    // Without a widget of its own the window gets no update region here; Qt is asked to repaint
    // the widget instead.
    if (window.ownWidget == nullptr) {
        if (QWidget* widget = window.widget()) {
            widget->update();
        }
        return;
    }
    const QRect client = clientRectOf(window.handle);
    // Clipped to the client area, so a part wholly outside it does not make the window invalid.
    const QRegion added = part != nullptr ? part->intersected(client) : QRegion(client);
    if (added.isEmpty()) {
        return;
    }
    window.invalid = true;
    // A request to erase sticks until the next BeginPaint; a later call without erase does not
    // cancel it.
    window.eraseDue = window.eraseDue || erase;
    window.invalidRegion += added;
}

} // namespace

void invalidateWindow(Window& window, bool erase) {
    invalidate(window, nullptr, erase);
}

void invalidateWindowPart(Window& window, const QRegion& part, bool erase) {
    invalidate(window, &part, erase);
}

} // namespace pelmar

using namespace pelmar;

void WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    atTheDoor([&] {
        if (hWnd == nullptr) {
            // Every window, whole.
            for (auto& [handle, window] : userState().windows) {
                invalidate(*window, nullptr, bErase != FALSE);
            }
            return;
        }
        if (Window* window = findWindow(hWnd)) {
            if (lpRect == nullptr) {
                invalidate(*window, nullptr, bErase != FALSE);
            } else {
                const QRegion part(fromRect(*lpRect));
                invalidate(*window, &part, bErase != FALSE);
            }
        }
    });
}

void WINAPI UpdateWindow(HWND hWnd) {
    atTheDoor([&] {
        const Window* window = findWindow(hWnd);
        // The message goes straight to the procedure, past the queue. A hidden window keeps its
        // update region.
        if (window != nullptr && window->visible && window->invalid) {
            sendToWindow(hWnd, WM_PAINT, 0, 0);
        }
    });
}

HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    return atTheDoor(HDC{nullptr}, [&]() -> HDC {
        Window* window = findWindow(hWnd);
        if (window == nullptr || lpPaint == nullptr) {
            return nullptr;
        }
        HDC hdc = GetDC(hWnd);
        if (hdc == nullptr) {
            return nullptr;
        }
        // Read now, because the flag is cleared before the erase message is sent.
        const bool erase = window->eraseDue;
        lpPaint->hdc = hdc;
        // The paint takes the update region over: rcPaint is its bounds, and
        // the default erase erases the region itself, nothing else.
        window->paintRegion = window->invalid ? window->invalidRegion : QRegion();
        lpPaint->rcPaint = toRect(window->paintRegion.boundingRect());
        lpPaint->fErase = FALSE;
        // Cleared before the procedure runs again, so what it invalidates while erasing counts
        // towards the next paint. If the window stayed invalid, the message loop would keep
        // producing WM_PAINT for it.
        window->invalid = false;
        window->eraseDue = false;
        window->invalidRegion = QRegion();
        // Set before WM_ERASEBKGND, since the default erase looks here for its DC; finding none,
        // it would take its own and erase the whole client area.
        window->paintDc = hdc;
        if (erase) {
            // The procedure may destroy the window, so window is not touched after this call.
            const LRESULT erased =
                sendToWindow(hWnd, WM_ERASEBKGND, LOWORD(reinterpret_cast<std::uintptr_t>(hdc)), 0);
            // A zero answer means nobody erased, and fErase tells the program that the background
            // is still its job.
            lpPaint->fErase = erased != 0 ? FALSE : TRUE;
        }
        return hdc;
    });
}

void WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    atTheDoor([&] {
        if (lpPaint == nullptr || lpPaint->hdc == nullptr) {
            return;
        }
        // Only the paint that owns this DC is closed; the DC itself is released below even when
        // the window is gone.
        if (Window* window = findWindow(hWnd);
            window != nullptr && window->paintDc == lpPaint->hdc) {
            window->paintDc = nullptr;
            window->paintRegion = QRegion();
        }
        ReleaseDC(hWnd, lpPaint->hdc);
    });
}
