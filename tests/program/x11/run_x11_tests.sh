#!/usr/bin/env bash
# The X11 idle query and the session-end watch against real X servers (Xvfb): a server with the
# screen-saver extension, one without it, no server at all, a Wayland session, a server that goes
# away, and a terminate signal. Usage: run_x11_tests.sh <idle_probe binary>
set -uo pipefail
PROBE=$1
WORK=$(mktemp -d /tmp/corvane-x11-test.XXXXXX)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$WORK"; }
trap cleanup EXIT
FAILS=0
check() {  # name, condition result (0 = pass)
  if [ "$2" -eq 0 ]; then echo "PASS $1"; else echo "FAIL $1"; FAILS=$((FAILS + 1)); fi
}

# Starts Xvfb on a free display number with extra arguments; sets XPID and XDISP.
start_x() {
  for n in $(seq 140 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp "$@" >"$WORK/xvfb-$n.log" 2>&1 &
    XPID=$!
    PIDS+=("$XPID")
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { XDISP=":$n"; return 0; }
      sleep 0.1
    done
    kill "$XPID" 2>/dev/null
  done
  echo "cannot start Xvfb"; exit 1
}

unset XDG_SESSION_TYPE WAYLAND_DISPLAY

start_x
out=$(DISPLAY=$XDISP "$PROBE" idle)
echo "$out" | grep -q '^ok [0-9]' ; check "idle time readable with the extension" $?
echo "$out" | grep -qx 'source XScreenSaverQueryInfo' ; check "idle source named" $?
sleep 1.5
ms=$(DISPLAY=$XDISP "$PROBE" idle | sed -n 's/^ok //p')
[ "${ms:-0}" -ge 1000 ] ; check "idle time grows without input (${ms:-none} ms)" $?
DISPLAY=$XDISP xdotool mousemove 10 10 && DISPLAY=$XDISP xdotool mousemove 20 20
ms=$(DISPLAY=$XDISP "$PROBE" idle | sed -n 's/^ok //p')
[ -n "$ms" ] && [ "$ms" -lt 1000 ] ; check "input resets the idle time (${ms:-none} ms)" $?
out=$(DISPLAY=$XDISP XDG_SESSION_TYPE=wayland "$PROBE" idle)
echo "$out" | grep -q '^error .*Wayland' ; check "wayland session refused" $?
GOOD_DISPLAY=$XDISP

start_x -extension MIT-SCREEN-SAVER
out=$(DISPLAY=$XDISP "$PROBE" idle)
echo "$out" | grep -q '^error .*MIT-SCREEN-SAVER' ; check "missing extension refused ($out)" $?

out=$(DISPLAY=:1999 "$PROBE" idle)
echo "$out" | grep -q "XScreenSaverQueryInfo: cannot open X display ':1999'" ; check "no server refused ($out)" $?

# Display loss: the probe survives the server's end and reports it as the end of the session.
start_x
DISPLAY=$XDISP "$PROBE" watch-display >"$WORK/watch.out" 2>"$WORK/watch.err" &
WPID=$!
for _ in $(seq 50); do grep -q connected "$WORK/watch.out" && break; sleep 0.1; done
kill "$XPID"
wait "$WPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end display connection lost' "$WORK/watch.out" && grep -qx alive "$WORK/watch.out"
ok=$?; seen=$(tr '\n' ' ' <"$WORK/watch.out")
check "display loss reported, process alive (rc=$rc: $seen)" $ok

# The same with the window toolkit's own connection open and its main loop running: the toolkit's
# connection must not end the process either.
start_x
DISPLAY=$XDISP "$PROBE" watch-gdk >"$WORK/gdk.out" 2>"$WORK/gdk.err" &
WPID=$!
for _ in $(seq 50); do grep -q connected "$WORK/gdk.out" && break; sleep 0.1; done
kill "$XPID"
wait "$WPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end display connection lost' "$WORK/gdk.out" && grep -qx alive "$WORK/gdk.out"
ok=$?; seen=$(tr '\n' ' ' <"$WORK/gdk.out")
check "toolkit display loss reported, process alive (rc=$rc: $seen)" $ok

# A terminate signal reaches the callback once; the process then ends normally.
DISPLAY=$GOOD_DISPLAY "$PROBE" watch-signal >"$WORK/sig.out" 2>&1 &
SPID=$!
for _ in $(seq 50); do grep -q ready "$WORK/sig.out" && break; sleep 0.1; done
kill -TERM "$SPID"
wait "$SPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end SIGTERM' "$WORK/sig.out" ; check "SIGTERM reported (rc=$rc)" $?

# A hangup that the launcher ignores (nohup) stays ignored; a later SIGTERM still counts.
(trap '' HUP; exec env DISPLAY="$GOOD_DISPLAY" "$PROBE" watch-signal) >"$WORK/hup.out" 2>&1 &
HPID=$!
for _ in $(seq 50); do grep -q ready "$WORK/hup.out" && break; sleep 0.1; done
kill -HUP "$HPID"; sleep 0.5
kill -TERM "$HPID"
wait "$HPID"; rc=$?
[ "$rc" -eq 0 ] && grep -qx 'end SIGTERM' "$WORK/hup.out" ; check "ignored SIGHUP stays ignored (rc=$rc)" $?

[ "$FAILS" -eq 0 ]
