#!/usr/bin/python3
"""Input in a Mutter session, as a remote desktop gives it: mutter_input.py ACTION...

Each ACTION is "key" (space pressed and released, twice), "motion DX DY" (the
pointer moved by that much) or "button" (the left button clicked). Mutter
ends a remote-desktop session when its caller leaves the bus, so one run
holds it for all its actions. Needs python3-gi and the session bus in
DBUS_SESSION_BUS_ADDRESS.
"""
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
KEY_SPACE = 57  # evdev
BUTTON_LEFT = 0x110


def call(bus, path, interface, method, args=None):
    return bus.call_sync(BUS_NAME, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 5000, None)


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    path = call(bus, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession").unpack()[0]
    call(bus, path, SESSION, "Start")
    # The session's keyboard and pointer join the seat a moment after the
    # start; what they send before the focus reaches a window is lost.
    time.sleep(1.0)
    words = list(argv)
    while words:
        action = words.pop(0)
        if action == "key":
            # The keyboard's focus reaches the window with the first key,
            # which the window then finds already down: it takes a second.
            for pressed in (True, False, True, False):
                call(bus, path, SESSION, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (KEY_SPACE, pressed)))
                time.sleep(0.1)
        elif action == "motion":
            dx, dy = float(words.pop(0)), float(words.pop(0))
            for _ in range(3):
                call(bus, path, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))
                time.sleep(0.1)
        elif action == "button":
            for pressed in (True, False):
                call(bus, path, SESSION, "NotifyPointerButton", GLib.Variant("(ib)", (BUTTON_LEFT, pressed)))
        else:
            sys.exit("unknown action: " + action)
        time.sleep(0.3)
    call(bus, path, SESSION, "Stop")


if __name__ == "__main__":
    main(sys.argv[1:])
