#!/usr/bin/python3
"""A PNG of KWin's whole workspace, taken through its org.kde.KWin.ScreenShot2 service (offered to
any caller when KWin runs with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1).
Usage: kwin_screenshot.py <out.png>"""
import os
import subprocess
import sys

from gi.repository import Gio, GLib

out = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
read_end, write_end = os.pipe()
fds = Gio.UnixFDList.new()
index = fds.append(write_end)
os.close(write_end)
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
    GLib.Variant("(a{sv}h)", ({}, index)), GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
fds = None
meta = reply.unpack()[0]
data = b""
with os.fdopen(read_end, "rb") as pipe:
    while chunk := pipe.read(1 << 20):
        data += chunk
width, height, stride = meta["width"], meta["height"], meta["stride"]
rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
# QImage's 32-bit formats hold B, G, R, A in memory on a little-endian machine.
subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", out], input=rows, check=True)
print(f"{width}x{height}")
