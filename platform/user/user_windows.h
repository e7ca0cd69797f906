// Windows behind handles, for the rest of the layer (dialogs in particular).
// Not part of the program's API: only code under platform/ includes this.
#pragma once

#include "windows.h"

#include <functional>

class QWidget;

namespace pelmar {

// A window procedure as the layer calls it: plain functions and closures alike.
using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The Qt widget that shows hWnd, or null for a handle that names no window.
QWidget* widgetOfWindow(HWND hWnd);
// The handle under which widget is known to USER, or null.
HWND windowOfWidget(const QWidget* widget);

// Gives a widget made elsewhere in the layer (a dialog, one of its controls)
// a window handle, so that IsWindow, EnableWindow, PostMessage, SendMessage,
// DispatchMessage and DestroyWindow work on it like on any window. Messages
// for the handle go to procedure. The widget stays its maker's: when it is
// destroyed the handle goes with it, and DestroyWindow only sends
// WM_DESTROY and WM_NCDESTROY and forgets the handle, leaving the widget
// alone. Returns null if widget is null or already has a handle.
HWND adoptWidget(QWidget* widget, WindowProcedure procedure);
// Forgets an adopted handle without sending anything. Does nothing for other
// handles.
void releaseAdoptedWidget(HWND hWnd);

// The end of the task: destroys every window left and forgets classes,
// messages and timers, while Qt is still there.
void endTask();

} // namespace pelmar
