#!/usr/bin/env bash
# The real program as a native Wayland client (GDK_BACKEND=wayland, no X display) under a real
# compositor from Debian, with a temporary home whose settings file holds a 1 min session and a 5 s
# idle threshold, in the test's own runtime folder and D-Bus session:
#  1. the idle source of that desktop is chosen and named in the start-up line;
#  2. the user is away at start: the session turns into a break and the break window is built;
#     injected pointer input ends the break and a new session starts;
#  3. a second launch hands over to the first instance (relay), ends with exit code 0 and brings the
#     widget back with the keyboard; Ctrl+Q, injected as keys, then quits with exit code 0 and the
#     exit flush; the rows of corvane.db;
#  4. a terminate signal (the end of the session) ends a second run with its flush;
#  5. the compositor crashes (killed) during a break of a third run: the loss of the display is the
#     end of the session, so the run ends with exit code 0 and writes the break to corvane.db.
# Under KWin the windows are also read through KWin's scripting service: the break window's size and
# focus, and the widget view entered and left with the title bar's button (injected pointer clicks).
# Under KWin screenshots of the workspace are left in <output folder>: wayland-kwin-break.png (the
# break window) and wayland-kwin-widget.png (the widget after the view changes).
# Usage (inside dbus-run-session):
#   run_program_wayland.sh <corvane> mutter|kwin <fast_ticks.so> [<kwin_fake_input> <output folder>]
set -uo pipefail
CORVANE=$1
FAST_TICKS=$3
KWIN_FAKE_INPUT=${4:-}
OUT_DIR=${5:-/tmp}
. "$(dirname "$0")/../e2e_lib.sh"
. "$(dirname "$0")/wayland_lib.sh"
e2e_init
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "run me inside dbus-run-session"; exit 1; }

case "$2" in
  mutter) SOURCE=org.gnome.Mutter.IdleMonitor ;;
  kwin) SOURCE=ext-idle-notify-v1 ;;
  *) echo "unknown compositor $2"; exit 1 ;;
esac

fresh_home wl
start_compositor "$2" || { check "compositor $2 started" 1; e2e_finish mutter.log kwin.log; exit 1; }

# ---- 1, 2: idle source, break while away, back on input ---------------------------------------------
NAME=first start_program --debug "$LOG"
FIRST=$CPID
wait_line "$LOG" "idle source: $SOURCE\$" 120; check "idle source named: $SOURCE" $?
wait_line "$LOG" "logging phases to $DB\$" 60; check "ticker opened the database" $?
! grep -q "no idle source" "$LOG"; check "no unsupported-system path" $?
wait_line "$LOG" "logged phase 'active' \([0-9]+s\)" 60; check "away at start: the session is recorded" $?
wait_line "$LOG" "break started — opening break window" 30; check "break started line" $?
wait_line "$LOG" "\] break window created$" 60; check "break window built on Wayland" $?
if [ "$COMPOSITOR" = kwin ]; then
  alert_sized_and_focused() {
    alert=$(kwin_window "Corvane — break") &&
      grep -q "^Corvane — break|[0-9-]*,[0-9-]*,840,680|.*|active=true$" <<<"$alert"
  }
  wait_for 60 alert_sized_and_focused
  status=$?
  check "break window 840x680 and focused ($alert)" $status
  /usr/bin/python3 "$WL_DIR/kwin_screenshot.py" "$OUT_DIR/wayland-kwin-break.png" >/dev/null 2>&1
fi
inject wiggle_on; check "input injected" $?
wait_line "$LOG" "logged phase 'break' \([0-9]+s\)" 30; check "injected input ends the break" $?
if [ "$COMPOSITOR" = kwin ]; then
  no_alert() { local w; w=$(kwin_window "Corvane — break") && [ -z "$w" ]; }
  wait_for 30 no_alert; check "the break window closed itself on return" $?
fi
inject wiggle_off
sleep 1
grep -q "logged phase 'active'.*" "$LOG" && [ "$(count_lines "$LOG" "logged phase 'break'")" -eq 1 ]
check "the break was recorded once" $?

# ---- 2b: the widget view under KWin: the title bar's button, clicked with injected pointer input -----
if [ "$COMPOSITOR" = kwin ]; then
  # The clicks keep the user present. No wiggle meanwhile: each of its helper runs would take the
  # virtual pointer away for a moment (see kwin_fake_input.cpp) and lose a click.
  inject move
  size_of_main() { kwin_window Corvane | cut -d'|' -f2; }
  main_is() { size_of_main | grep -q ",$1\$"; }
  main=$(size_of_main)
  grep -q ",460,600$" <<<"$main"; check "widget window 460x600 ($main)" $?
  IFS=, read -r mx my _ _ <<<"$main"
  # #widget-btn, the title bar's second button, as on X11; the pointer enters the window first.
  "$KWIN_FAKE_INPUT" wait:500 "at:$((mx + 68)),$((my + 16))" wait:300 click wait:300 >/dev/null
  wait_for 30 main_is 300,384
  view=$(size_of_main)
  grep -q ",300,384$" <<<"$view"; check "widget view is 300x384 on Wayland ($view)" $?
  # The widget view's way back is the expand button at the title bar's right end.
  IFS=, read -r vx vy vw _ <<<"$view"
  "$KWIN_FAKE_INPUT" wait:500 "at:$((vx + vw - 32)),$((vy + 16))" wait:300 click wait:300 >/dev/null
  wait_for 30 main_is 460,600
  back=$(size_of_main)
  grep -q ",460,600$" <<<"$back"; check "leaving the widget view restores 460x600 ($back)" $?
  # Always on top, the pin at the title bar's third button: GTK 3 has no Wayland request for it, so
  # the compositor's answer is only reported here, not checked.
  IFS=, read -r bx by _ _ <<<"$back"
  "$KWIN_FAKE_INPUT" wait:500 "at:$((bx + 102)),$((by + 16))" wait:300 click wait:300 >/dev/null
  sleep 1
  echo "INFO after the always-on-top button: $(kwin_window Corvane)"
  "$KWIN_FAKE_INPUT" wait:500 "at:$((bx + 102)),$((by + 16))" wait:300 click wait:300 >/dev/null
  shot=$(/usr/bin/python3 "$WL_DIR/kwin_screenshot.py" "$OUT_DIR/wayland-kwin-widget.png" 2>&1)
  check "screenshot of the workspace ($shot)" $?
fi

# ---- 3: a second launch brings the widget back and focuses it; Ctrl+Q then quits ---------------------
# (Under Mutter nothing has the keyboard once the break window has closed itself: the relaunch's
# focus request is what gives it to the widget, as a user relaunching the program would see it.)
NAME=second start_program
wait_program
[ "$RC" -eq 0 ]; check "second launch hands over and ends with 0 (got $RC)" $?
wait_line "$LOG" "reopen: single-instance relaunch" 30; check "first instance got the relaunch" $?
CPID=$FIRST
# The focus comes with the relaunch's request, in the compositor's own time: the keys are sent
# again until the program has quit.
quit_by_keys() { inject move; sleep 0.5; inject quit_keys && wait_gone "$FIRST" 3; }
wait_for 90 quit_by_keys; check "Ctrl+Q injected until the program quits" $?
wait_program
[ "$RC" -eq 0 ]; check "Ctrl+Q quits with exit code 0 (got $RC)" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the new session" $?
got=$(phases)
[ "$got" = "active,break,active" ]; check "rows of corvane.db ($got)" $?
sqlite3 "$DB" "SELECT count(*) FROM phases WHERE duration != ended - started OR duration < 0;" | grep -qx 0
check "row durations are ended minus started" $?

# ---- 4: the end of the session: a terminate signal ends a second run with its flush ------------------
: >"$LOG"
NAME=term start_program --debug "$LOG"
wait_line "$LOG" "idle source: $SOURCE\$" 120; check "second run ticks again" $?
sleep 2
stop_program TERM
[ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
grep -q "session end: SIGTERM — exiting" "$LOG"; check "session end logged" $?
grep -Eq "flushed final phase '[a-z]+' \([0-9]+s\) on exit" "$LOG"; check "exit flush after SIGTERM" $?

# ---- 5: the compositor goes away: the end of the session, with the flush of the phase in progress -----
: >"$LOG"
rows_before=$(sqlite3 "$DB" "SELECT coalesce(max(id), 0) FROM phases;")
NAME=loss start_program_fast --debug "$LOG"
wait_line "$LOG" "idle source: $SOURCE\$" 120; check "third run ticks again" $?
# The user is still away: the run turns into a break, which lasts until input comes. The compositor
# goes away once the break (begun as the session was logged) is past its first second, with the
# break window open, and while the ticker sleeps (its ticks held, fast_ticks.so): a tick that came
# first would read no idle time from the dead compositor, count the user as present and end the
# break before the loss of the display is seen.
wait_line "$LOG" "\] break window created$" 90; check "third run is in a break" $?
wait_past_second_of "$LOG" "logged phase 'active'"
hold_ticks; check "the ticks are held" $?
killed_at=$(date +%s)
kill -KILL "$COMPOSITOR_PID"
wait "$COMPOSITOR_PID" 2>/dev/null
wait_program
[ "$RC" -eq 0 ]; check "losing the compositor ends with exit code 0 (got $RC)" $?
grep -q "session end: display connection lost — exiting" "$LOG"; check "display loss logged as the end of the session" $?
grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the break after the display loss" $?
# The session before the break and the break, which ended when the compositor went away or later.
last=$(sqlite3 "$DB" "SELECT group_concat(row, ';') FROM (SELECT phase || ',' || (ended >= $killed_at) AS row
                      FROM phases WHERE id > $rows_before ORDER BY id);")
[ "$last" = "active,0;break,1" ]; check "the break in progress is the last row of corvane.db ($last)" $?

e2e_finish wl/debug.log first.err second.err term.err loss.err mutter.log mutter_input.err kwin.log
