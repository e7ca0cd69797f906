# The GDI calls the program's rooms make (those whose caller lies in app/,
# chart/, sampling/, settings/ or dialogs/), in order, with their arguments:
# one line a call, written to $TRACE_OUT. Two builds that write the same
# lines make the same calls in the same order. Run it on the tick runner,
# whose fake readings make every run the same:
#
#     TRACE_OUT=calls.txt QT_QPA_PLATFORM=offscreen gdb -q -batch \
#         -x bench/cycle/gdi_calls.py --args build/bench/cycle/tick_runner minimized 3 fake
#
# A handle is written as the number it is, so the ids GDI hands out are
# compared too.
import os

import gdb

NAMES = ["BeginPaint", "EndPaint", "GetDC", "ReleaseDC", "GetClientRect", "InvalidateRect",
         "CreateCompatibleDC", "CreateCompatibleBitmap", "SelectObject", "DeleteDC",
         "DeleteObject", "CreateSolidBrush", "CreatePen", "GetStockObject", "PatBlt",
         "Ellipse", "Pie", "BitBlt", "GetPixel"]
ROOMS = ("app", "chart", "sampling", "settings", "dialogs")
out = open(os.environ["TRACE_OUT"], "w")

def value_text(v):
    try:
        t = v.type.strip_typedefs()
        if t.code == gdb.TYPE_CODE_PTR:
            target = t.target().strip_typedefs()
            if target.code == gdb.TYPE_CODE_STRUCT and target.tag in ("tagRECT", "RECT"):
                if int(v) == 0:
                    return "NULL"
                r = v.dereference()
                return "{%d,%d,%d,%d}" % (int(r["left"]), int(r["top"]), int(r["right"]), int(r["bottom"]))
            return hex(int(v))
        return str(int(v))
    except gdb.error:
        return "?"

class Call(gdb.Breakpoint):
    def __init__(self, name):
        super().__init__(name, internal=True)
        self.name = name
    def stop(self):
        frame = gdb.selected_frame()
        caller = frame.older()
        sal = caller.find_sal() if caller else None
        fname = sal.symtab.fullname() if sal and sal.symtab else ""
        folders = os.path.dirname(fname).split(os.sep)
        if "platform" in folders or not folders or folders[-1] not in ROOMS:
            return False
        args = []
        for sym in frame.block():
            if sym.is_argument:
                args.append(value_text(sym.value(frame)))
        if self.name == "GetClientRect":
            args = args[:1]  # the rectangle is written by the call
        out.write("%s(%s) from %s\n" % (self.name, ",".join(args), caller.name()))
        out.flush()
        return False

for name in NAMES:
    Call(name)
gdb.execute("run")
out.close()
