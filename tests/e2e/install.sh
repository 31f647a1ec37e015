#!/usr/bin/env bash
# Corvane installed like a desktop program, from the build folder with `cmake --install`:
#  1. into a prefix whose path holds a blank: the program, the launcher (checked by
#     desktop-file-validate; name, comment, icon, categories, Exec naming the installed program) and
#     the hicolor icons at every size a desktop asks for, each of its size, plus the scalable one;
#  2. with DESTDIR staging: the launcher names the final path, not the staging folder;
#  3. started through its launcher (gio launch) under Xvfb with a window manager (openbox) and a
#     fresh home: the widget window shows with the launcher's window class and an icon, and the first
#     launch's autostart entry starts the installed program with --autostarted.
# Usage: install.sh <build folder>
set -uo pipefail
BUILD=$1
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
ID=com.corvane.app
PID=""

# The program started through the launcher (its number in PID) is started by gio, so it is none of
# this script's jobs and e2e_cleanup would leave it running: the exit trap ends it here first, while
# that number still runs the installed program (killed if a terminate signal has not ended it
# within 2 s).
launched_running() { [ -n "$PID" ] && [ "$(ps -ww -p "$PID" -o args= 2>/dev/null)" = "$PROGRAM" ]; }
launched_ended() { ! launched_running; }
install_cleanup() {
  if launched_running; then
    kill "$PID" 2>/dev/null
    wait_for 2 launched_ended || { launched_running && kill -9 "$PID" 2>/dev/null; }
  fi
  e2e_cleanup
}
trap install_cleanup EXIT

# ---- 1. A prefix with a blank in its path -----------------------------------------------------------
PREFIX="$WORK/pre fix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1; check "cmake --install succeeds" $?
PROGRAM="$PREFIX/bin/corvane"
LAUNCHER="$PREFIX/share/applications/$ID.desktop"
[ -x "$PROGRAM" ]; check "program installed in bin/" $?
[ -f "$LAUNCHER" ]; check "launcher installed in share/applications/" $?
desktop-file-validate "$LAUNCHER" >"$WORK/validate.txt" 2>&1 && ! grep -q "error" "$WORK/validate.txt"
check "desktop-file-validate accepts the launcher $(tr '\n' ' ' <"$WORK/validate.txt")" $?
key() { sed -n "s/^$1=//p" "$LAUNCHER"; }
[ "$(key Type)" = Application ] && [ "$(key Name)" = Corvane ] && [ -n "$(key Comment)" ]
check "launcher: application named Corvane with a comment" $?
[[ ";$(key Categories)" == *";Utility;"* ]]; check "launcher: in the Utility category ($(key Categories))" $?
[ "$(key Exec)" = "\"$PROGRAM\"" ]; check "launcher: Exec names the installed program ($(key Exec))" $?
[ "$(key Icon)" = "$ID" ]; check "launcher: icon named $ID" $?
for size in 16 22 24 32 48 64 128 256 512; do
  png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$ID.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ]
  check "hicolor icon ${size}x${size}" $?
done
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/$ID.svg" ]; check "scalable hicolor icon" $?

# ---- 2. Staged with DESTDIR ----------------------------------------------------------------------------
DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix /opt/corvane >"$WORK/stage.log" 2>&1
check "staged install succeeds" $?
grep -qx 'Exec="/opt/corvane/bin/corvane"' "$WORK/stage/opt/corvane/share/applications/$ID.desktop"
check "staged launcher names the final path" $?
[ -x "$WORK/stage/opt/corvane/bin/corvane" ]; check "staged program" $?

# ---- 3. Started through the launcher ------------------------------------------------------------------
start_x
start_wm; check "window manager running" $?
fresh_home launched none
export XDG_DATA_DIRS="$PREFIX/share:/usr/share"
ENTRY="$XDG_CONFIG_HOME/autostart/Corvane.desktop"
gio launch "$LAUNCHER" >"$WORK/launch.out" 2>&1; check "gio launch starts the launcher" $?
find_window "$MAIN_TITLE" 60; check "installed program shows its window" $?
MAIN=$WIN
# Started by gio, not by this script: its number, for the exit trap (install_cleanup).
PID=$(pgrep -f -x "$PROGRAM" | head -n 1)
xprop -id "$MAIN" WM_CLASS | grep -q "\"$(key StartupWMClass)\""; check "window class matches the launcher's StartupWMClass" $?
# (Read whole before the match: grep -q ends at the first one, and xprop, cut short, would fail the pipe.)
grep -q "Icon (" <<<"$(xprop -id "$MAIN" _NET_WM_ICON)"; check "window has an icon" $?
wait_for 30 marks_set; check "first launch ends its autostart steps" $?
wait_for 30 grep -qxF "Exec=\"$PROGRAM\" --autostarted" "$ENTRY"
status=$?
check "autostart entry starts the installed program ($(grep '^Exec=' "$ENTRY"))" "$status"
[ -n "$PID" ] && kill -TERM "$PID"
no_program_left() { ! pgrep -f -x "$PROGRAM" >/dev/null; }
wait_for 30 no_program_left; check "installed program ends on SIGTERM" $?

e2e_finish install.log validate.txt launch.out
