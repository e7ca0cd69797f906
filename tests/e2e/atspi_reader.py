#!/usr/bin/python3
"""Reads a program's accessible objects from the accessibility bus (AT-SPI),
as a screen reader does, for the end-to-end tests.

  atspi_reader.py tree PID     every object of process PID, one a line:
                               INDENT role|name|description|x,y,w,h
                               (description with its line breaks as \\n,
                               extents on the screen); status 3 when the
                               process is not on the bus
  atspi_reader.py events PID   the name and description changes of PID's
                               objects as they come, one a line:
                               kind|name|description, until ended
"""
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def flat(text):
    return (text or "").replace("\n", "\\n")


def print_tree(node, depth):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    print("%s%s|%s|%s|%d,%d,%d,%d" % ("  " * depth, node.get_role_name(), node.get_name(),
                                      flat(node.get_description()), extents.x, extents.y,
                                      extents.width, extents.height))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            print_tree(child, depth + 1)


def tree(pid):
    app = application_of(pid)
    if app is None:
        return 3
    # Asked afresh, never from what an earlier question left in a cache.
    app.set_cache_mask(Atspi.Cache.NONE)
    print_tree(app, 0)
    return 0


def events(pid):
    def heard(event):
        source = event.source
        try:
            if source.get_process_id() != pid:
                return
            kind = event.type.split(":")[-1]
            print("%s|%s|%s" % (kind, source.get_name(), flat(source.get_description())),
                  flush=True)
        except GLib.Error:
            pass  # an object gone before it could be asked

    listener = Atspi.EventListener.new(heard)
    listener.register("object:property-change:accessible-description")
    listener.register("object:property-change:accessible-name")
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Atspi.event_quit)
    print("listening", flush=True)
    Atspi.event_main()
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tree", "events"):
        print(__doc__, file=sys.stderr)
        return 2
    pid = int(sys.argv[2])
    return tree(pid) if sys.argv[1] == "tree" else events(pid)


if __name__ == "__main__":
    sys.exit(main())
