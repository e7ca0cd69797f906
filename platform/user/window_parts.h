// What USER makes windows from, each behind an interface: the table of window
// classes, the widget a new window lives in, and the default window
// procedure. USER uses the system's own; a test may put one of its own in
// place of one (to make a request fail, or to watch it) and hand what it does
// not change on to the one it replaced, as GDI's allocator is replaced.
#pragma once

#include "windows.h"

#include <memory>
#include <string>

namespace pelmar {

struct WindowClass;
class WindowWidget;

class ClassTable {
public:
    virtual ~ClassTable() = default;
    // Enters windowClass under its name with a new atom, and returns the
    // atom; 0 when the name is taken or the table has no room.
    virtual ATOM add(std::shared_ptr<WindowClass> windowClass) = 0;
    // The class of that name, whatever its case; null for none.
    virtual std::shared_ptr<const WindowClass> find(const std::string& name) const = 0;
    // Forgets every class.
    virtual void clear() = 0;
};

class WidgetMaker {
public:
    virtual ~WidgetMaker() = default;
    // The widget the new window hWnd lives in; null when none can be made.
    virtual std::unique_ptr<WindowWidget> make(HWND hWnd) = 0;
};

class DefaultProcedure {
public:
    virtual ~DefaultProcedure() = default;
    // What DefWindowProc does with a message for a window that exists.
    virtual LRESULT handle(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The parts in use.
ClassTable& classTable();
WidgetMaker& widgetMaker();
DefaultProcedure& defaultProcedure();

// Each puts part (not null) in place of the one in use and returns that one.
std::unique_ptr<ClassTable> replaceClassTable(std::unique_ptr<ClassTable> part);
std::unique_ptr<WidgetMaker> replaceWidgetMaker(std::unique_ptr<WidgetMaker> part);
std::unique_ptr<DefaultProcedure> replaceDefaultProcedure(std::unique_ptr<DefaultProcedure> part);

} // namespace pelmar
