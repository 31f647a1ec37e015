#!/usr/bin/python3
"""Input for tests under headless Mutter, through an org.gnome.Mutter.RemoteDesktop session on the
session bus. Mutter ends such a session when its caller leaves the bus, so this helper stays and
reads actions from standard input, one a line, answering "ok" (or "error ...") to each:
  move                 a relative pointer motion of a few pixels there and back
  wiggle on|off        a move every half second in the background, until "wiggle off"
  key NAME[+NAME]      a key (held keys first), e.g. "key Control_L+q"
"""
import sys
import threading

from gi.repository import Gio, GLib

KEYSYMS = {"Control_L": 0xFFE3, "Shift_L": 0xFFE1, "q": 0x71, "Tab": 0xFF09, "Return": 0xFF0D}
DEST = "org.gnome.Mutter.RemoteDesktop"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
lock = threading.Lock()


def call(path, interface, method, args=None):
    with lock:
        return bus.call_sync(DEST, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 5000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", DEST, "CreateSession").unpack()[0]
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, SESSION, "Start")


def move():
    call(session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (3.0, 0.0)))
    call(session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-3.0, 0.0)))


def key(names):
    keys = [KEYSYMS[n] for n in names.split("+")]
    for k in keys:
        call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (k, True)))
    for k in reversed(keys):
        call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (k, False)))


wiggling = threading.Event()


def wiggle_loop():
    while True:
        wiggling.wait()
        move()
        threading.Event().wait(0.5)


# Headless Mutter makes the session's virtual keyboard at its first key, and clients bind a keyboard
# only once the seat has one: a key sent then would reach nobody. A Shift tap makes it now.
key("Shift_L")
threading.Thread(target=wiggle_loop, daemon=True).start()
print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    try:
        if words == ["move"]:
            move()
        elif words == ["wiggle", "on"]:
            wiggling.set()
        elif words == ["wiggle", "off"]:
            wiggling.clear()
        elif len(words) == 2 and words[0] == "key":
            key(words[1])
        else:
            raise ValueError("unknown action " + line.strip())
        print("ok", flush=True)
    except Exception as error:  # the test reads the answer and fails on it
        print("error", error, flush=True)
