#!/usr/bin/python3
"""A stand-in for a desktop's org.freedesktop.ScreenSaver service on the test's own session bus, to
check the client's rules against each kind of answer the desktops give (the service speaks real D-Bus
through GIO; only what it answers is chosen by the test):
  constant     answers 0 every time (providers without an idle count)
  live         answers the milliseconds since it started (KDE's screen locker on X11)
  unsupported  answers the error NotSupported (KDE's screen locker on Wayland)
  slow         as live, but the first answer comes after 2 s (a desktop still starting at log-in)
Prints "ready" once it owns the name, then serves until it is ended.
"""
import sys
import time

from gi.repository import Gio, GLib

MODE = sys.argv[1]
XML = """<node><interface name="org.freedesktop.ScreenSaver">
  <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
</interface></node>"""
START = time.monotonic()
first_call = True


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global first_call
    if MODE == "slow" and first_call:
        first_call = False
        time.sleep(2)
    if MODE == "unsupported":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported",
                                     "GetSessionIdleTime is not supported on this platform")
    elif MODE == "constant":
        invocation.return_value(GLib.Variant("(u)", (0,)))
    else:
        invocation.return_value(GLib.Variant("(u)", (int((time.monotonic() - START) * 1000),)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/ScreenSaver", info, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *a: sys.exit(1))
GLib.MainLoop().run()
