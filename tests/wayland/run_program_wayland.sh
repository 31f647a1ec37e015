#!/usr/bin/env bash
# The real program as a native Wayland client (GDK_BACKEND=wayland, no X display) under a real
# compositor from Debian, with a temporary home whose settings file holds a 1 min session and a 5 s
# idle threshold, in the test's own runtime folder and D-Bus session:
#  1. the idle source of that desktop is chosen and named in the start-up line;
#  2. the user is away at start: the session turns into a break and the break window is built;
#     injected pointer input ends the break and a new session starts;
#  3. a second launch hands over to the first instance (relay) and ends with exit code 0;
#  4. Ctrl+Q, injected as keys, quits with exit code 0 and the exit flush; the rows of corvane.db;
#  5. a terminate signal (the end of the session) ends a second run with its flush.
# Usage (inside dbus-run-session): run_program_wayland.sh <corvane> mutter|kwin [<kwin_fake_input>]
set -uo pipefail
CORVANE=$1
KWIN_FAKE_INPUT=${3:-}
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
wait_line "$LOG" "idle source: $SOURCE\$" 30; check "idle source named: $SOURCE" $?
wait_line "$LOG" "logging phases to $DB\$" 10; check "ticker opened the database" $?
! grep -q "no idle source" "$LOG"; check "no unsupported-system path" $?
wait_line "$LOG" "logged phase 'active' \([0-9]+s\)" 60; check "away at start: the session is recorded" $?
wait_line "$LOG" "break started — opening break window" 5; check "break started line" $?
wait_line "$LOG" "\] break window created$" 20; check "break window built on Wayland" $?
inject wiggle_on; check "input injected" $?
wait_line "$LOG" "logged phase 'break' \([0-9]+s\)" 15; check "injected input ends the break" $?
inject wiggle_off
sleep 2
grep -q "logged phase 'active'.*" "$LOG" && [ "$(grep -c "logged phase 'break'" "$LOG")" -eq 1 ]
check "one break, back to active" $?

# ---- 3: the single-instance relay ---------------------------------------------------------------------
NAME=second start_program
wait_program
[ "$RC" -eq 0 ]; check "second launch hands over and ends with 0 (got $RC)" $?
wait_line "$LOG" "reopen: single-instance relaunch" 10; check "first instance got the relaunch" $?
CPID=$FIRST

# ---- 4: Ctrl+Q to the widget -----------------------------------------------------------------------
inject move
sleep 0.5
inject quit_keys; check "Ctrl+Q injected" $?
wait_program
[ "$RC" -eq 0 ]; check "Ctrl+Q quits with exit code 0 (got $RC)" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the new session" $?
got=$(phases)
[ "$got" = "active,break,active" ]; check "rows of corvane.db ($got)" $?
sqlite3 "$DB" "SELECT count(*) FROM phases WHERE duration != ended - started OR duration < 0;" | grep -qx 0
check "row durations are ended minus started" $?

# ---- 5: the end of the session: a terminate signal ---------------------------------------------------
: >"$LOG"
NAME=term start_program --debug "$LOG"
wait_line "$LOG" "idle source: $SOURCE\$" 30; check "second run ticks again" $?
sleep 2
stop_program TERM
[ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
grep -q "session end: SIGTERM — exiting" "$LOG"; check "session end logged" $?
grep -Eq "flushed final phase '[a-z]+' \([0-9]+s\) on exit" "$LOG"; check "exit flush after SIGTERM" $?

e2e_finish wl/debug.log first.err second.err term.err mutter.log mutter_input.err kwin.log
