#!/usr/bin/env bash
# The X11 idle query and the session-end watch against real X servers (Xvfb): a server with the
# screen-saver extension, one without it, no server at all, a Wayland session, a server that goes
# away, and a terminate signal. Usage: run_x11_tests.sh <idle_probe binary>
set -uo pipefail
PROBE=$1
. "$(dirname "$0")/../../e2e_lib.sh"
e2e_init

# Starts Xvfb (e2e_lib.sh's start_x, with extra arguments); sets XPID and XDISP.
start_x_here() { start_x "$@"; XDISP=$DISPLAY; unset DISPLAY; }
# Succeeds when the probe's idle reading on XDISP, just after a pointer move there, is below 1 s.
reset_by_input() {
  DISPLAY=$XDISP xdotool mousemove 10 10 && DISPLAY=$XDISP xdotool mousemove 20 20 || return 1
  ms=$(DISPLAY=$XDISP "$PROBE" idle | sed -n 's/^ok //p')
  [ -n "$ms" ] && [ "$ms" -lt 1000 ]
}
# Waits (at most 60 s) until the probe's output file $1 has the line $2.
probe_says() { wait_line "$1" "^$2\$" 60; }

unset XDG_SESSION_TYPE WAYLAND_DISPLAY

start_x_here
out=$(DISPLAY=$XDISP "$PROBE" idle)
grep -q '^ok [0-9]' <<<"$out" ; check "idle time readable with the extension" $?
grep -qx 'source XScreenSaverQueryInfo' <<<"$out" ; check "idle source named" $?
sleep 1.5
ms=$(DISPLAY=$XDISP "$PROBE" idle | sed -n 's/^ok //p')
[ "${ms:-0}" -ge 1000 ] ; check "idle time grows without input (${ms:-none} ms)" $?
# The reading that follows a move comes after the probe has started: on a busy machine that may take
# a second, so the move and the reading are made again until one reading comes within the second.
ms=""
wait_for 60 reset_by_input; check "input resets the idle time (${ms:-none} ms)" $?
out=$(DISPLAY=$XDISP XDG_SESSION_TYPE=wayland "$PROBE" idle)
grep -q '^error .*Wayland' <<<"$out" ; check "wayland session refused" $?
GOOD_DISPLAY=$XDISP

start_x_here -extension MIT-SCREEN-SAVER
out=$(DISPLAY=$XDISP "$PROBE" idle)
grep -q '^error .*MIT-SCREEN-SAVER' <<<"$out" ; check "missing extension refused ($out)" $?

out=$(DISPLAY=:1999 "$PROBE" idle)
grep -q "XScreenSaverQueryInfo: cannot open X display ':1999'" <<<"$out" ; check "no server refused ($out)" $?

# Display loss: the probe survives the server's end and reports it as the end of the session.
start_x_here
DISPLAY=$XDISP "$PROBE" watch-display >"$WORK/watch.out" 2>"$WORK/watch.err" &
WPID=$!
PIDS+=("$WPID")
probe_says "$WORK/watch.out" connected
kill "$XPID"
wait "$WPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end display connection lost' "$WORK/watch.out" && grep -qx alive "$WORK/watch.out"
ok=$?; seen=$(tr '\n' ' ' <"$WORK/watch.out")
check "display loss reported, process alive (rc=$rc: $seen)" $ok

# The same with the window toolkit's own connection open and its main loop running: the toolkit's
# connection must not end the process either.
start_x_here
DISPLAY=$XDISP "$PROBE" watch-gdk >"$WORK/gdk.out" 2>"$WORK/gdk.err" &
WPID=$!
PIDS+=("$WPID")
probe_says "$WORK/gdk.out" connected
kill "$XPID"
wait "$WPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end display connection lost' "$WORK/gdk.out" && grep -qx alive "$WORK/gdk.out"
ok=$?; seen=$(tr '\n' ' ' <"$WORK/gdk.out")
check "toolkit display loss reported, process alive (rc=$rc: $seen)" $ok

# A terminate signal reaches the callback once; the process then ends normally.
DISPLAY=$GOOD_DISPLAY "$PROBE" watch-signal >"$WORK/sig.out" 2>&1 &
SPID=$!
PIDS+=("$SPID")
probe_says "$WORK/sig.out" ready
kill -TERM "$SPID"
wait "$SPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end SIGTERM' "$WORK/sig.out" ; check "SIGTERM reported (rc=$rc)" $?

# A hangup that the launcher ignores (nohup) stays ignored; a later SIGTERM still counts.
(trap '' HUP; exec env DISPLAY="$GOOD_DISPLAY" "$PROBE" watch-signal) >"$WORK/hup.out" 2>&1 &
HPID=$!
PIDS+=("$HPID")
probe_says "$WORK/hup.out" ready
kill -HUP "$HPID"; sleep 0.5
kill -TERM "$HPID"
wait "$HPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end SIGTERM' "$WORK/hup.out" ; check "ignored SIGHUP stays ignored (rc=$rc)" $?

e2e_finish
