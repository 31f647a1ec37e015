#!/usr/bin/env bash
# The real program end to end under Xvfb, each run with a temporary home and data folder:
#  1. a full cycle: a break because the user is away, a new session on return, overtime when the
#     session runs out, a break again, then SIGTERM: the debug file's lines, the windows found by
#     title, the rows of corvane.db and the exit flush with exit code 0;
#  2. an X server without the screen-saver extension: the unsupported-system window, no phase ever
#     logged by the ticker, one "active" row written at exit;
#  3. the display server going away: the program ends with exit code 0 and writes the last phase; the
#     debug file named in a missing folder is reported on standard error and the program runs on.
# Window titles are matched with a wildcard for the em dash, which xdotool may not decode in every
# locale. The widget page pushes the settings file's session length (1 min) and idle threshold (5 s).
# Usage: run_e2e.sh <path of corvane>
set -uo pipefail
CORVANE=$1
WORK=$(mktemp -d /tmp/corvane-e2e.XXXXXX)
PIDS=()
FAILS=0
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.5
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

check() {  # name, status (0 = pass)
  if [ "$2" -eq 0 ]; then echo "PASS $1"; else echo "FAIL $1"; FAILS=$((FAILS + 1)); fi
}

# Waits until file $1 has a line matching the extended regex $2, for at most $3 seconds.
wait_line() {
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -Eq -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.25
  done
  return 1
}

# Starts Xvfb on a free display number with extra arguments; sets XPID and DISPLAY.
start_x() {
  local n
  for n in $(seq 120 199); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp "$@" >"$WORK/xvfb-$n.log" 2>&1 &
    XPID=$!
    PIDS+=("$XPID")
    for _ in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; return 0; fi
      sleep 0.1
    done
    kill "$XPID" 2>/dev/null
  done
  echo "cannot start Xvfb"
  exit 1
}

# A fresh home for one run: sets HOME and the XDG folders, writes the widget's settings file.
fresh_home() {
  local root="$WORK/$1"
  mkdir -p "$root/home" "$root/data/com.corvane.app" "$root/config" "$root/runtime" "$root/cache"
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
         XDG_RUNTIME_DIR="$root/runtime" XDG_CACHE_HOME="$root/cache"
  export XDG_SESSION_TYPE=x11
  unset WAYLAND_DISPLAY
  cat >"$root/data/com.corvane.app/settings.json" <<'JSON'
{
  "activeMin": 1,
  "idleSecs": 5,
  "telemetryEnabled": false,
  "autostartInitialized": true,
  "autostartMarkerSynced": true
}
JSON
  DB="$root/data/com.corvane.app/corvane.db"
  LOG="$root/debug.log"
}

phases() { sqlite3 "$DB" "SELECT group_concat(phase, ',') FROM (SELECT phase FROM phases ORDER BY id);" 2>/dev/null; }

# Keeps the user "present": a small mouse move every half second until killed.
wiggle() {
  while :; do
    xdotool mousemove_relative 2 0 >/dev/null 2>&1; sleep 0.5
    xdotool mousemove_relative -- -2 0 >/dev/null 2>&1; sleep 0.5
  done
}

stop_program() {  # sends $1 to the program and waits (at most 20 s); sets RC
  kill "-$1" "$CPID" 2>/dev/null
  for _ in $(seq 80); do kill -0 "$CPID" 2>/dev/null || break; sleep 0.25; done
  if kill -0 "$CPID" 2>/dev/null; then kill -9 "$CPID"; fi
  wait "$CPID"; RC=$?
}

# ---- 1. The full cycle ----------------------------------------------------------------------------
start_x
fresh_home cycle
xdotool mousemove 400 300
"$CORVANE" --debug "$LOG" >"$WORK/cycle.out" 2>"$WORK/cycle.err" &
CPID=$!
PIDS+=("$CPID")

wait_line "$LOG" "logging phases to $DB\$" 30; check "ticker opened the database" $?
head -n 4 "$LOG" | sed 's/^\[[^]]*\] \[corvane\] //' >"$WORK/head.txt"
{ sed -n 1p "$WORK/head.txt" | grep -qx -- "debug logging enabled -> $LOG" &&
  sed -n 2p "$WORK/head.txt" | grep -q -- "^environment: corvane v1.0.0 | os=linux arch=.* | autostarted=false$" &&
  sed -n 3p "$WORK/head.txt" | grep -q -- "^environment: os-detail=.* (type=.*, edition=.*, bitness=.*)$" &&
  sed -n 4p "$WORK/head.txt" | grep -q -- "^environment: linux-session=x11 desktop=.* processors=[0-9]*$"; }
check "start-up lines open the debug file" $?
grep -q "idle source: XScreenSaverQueryInfo" "$LOG"; check "idle source named" $?

# Away from the start: the session turns into a break once the page has pushed the 5 s threshold.
wait_line "$LOG" "logged phase 'active' \([0-9]+s\)" 60; check "first session recorded when the user is away" $?
wait_line "$LOG" "break started — opening break window" 5; check "break started line" $?
wait_line "$LOG" "^.*\] break window created$" 20; check "break window created" $?
xdotool search --name "^Corvane .* break$" >/dev/null 2>&1; check "break window found by its title" $?

# Back at work: a new session, which runs out after one minute while the user keeps working.
wiggle &
WPID=$!
PIDS+=("$WPID")
wait_line "$LOG" "logged phase 'break' \([0-9]+s\)" 10; check "return ends the break" $?
wait_line "$LOG" "overtime — opening break window" 90; check "overtime opens the break window" $?
[ "$(grep -c 'break window created' "$LOG")" -ge 2 ]; check "break window created again" $?
sleep 3
[ "$(grep -c 'overtime — opening break window' "$LOG")" -eq 1 ]; check "no second request while the window exists" $?

# Away again: overtime turns into a break without a window request.
kill "$WPID" 2>/dev/null
wait_line "$LOG" "logged phase 'overtime' \([0-9]+s\)" 20; check "overtime recorded when the user leaves" $?
sleep 2

stop_program TERM
[ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
grep -q "session end: SIGTERM — exiting" "$LOG"; check "session end logged" $?
grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$LOG"; check "exit flush wrote the break" $?
got=$(phases)
[ "$got" = "active,break,active,overtime,break" ]; check "rows of corvane.db ($got)" $?
sqlite3 "$DB" "SELECT count(*) FROM phases WHERE duration != ended - started;" | grep -qx 0
check "row durations are ended minus started" $?
kill "$XPID" 2>/dev/null

# ---- 2. No screen-saver extension ----------------------------------------------------------------
start_x -extension MIT-SCREEN-SAVER
fresh_home unsupported
"$CORVANE" --debug "$LOG" >"$WORK/unsupported.out" 2>"$WORK/unsupported.err" &
CPID=$!
PIDS+=("$CPID")
wait_line "$LOG" "no working idle source — showing the unsupported-system notice and halting the timer" 30
check "missing idle source reported" $?
wait_line "$LOG" "unsupported-system window created" 20; check "unsupported window created" $?
xdotool search --name "^Corvane .* unsupported system$" >/dev/null 2>&1; check "unsupported window found by its title" $?
sleep 3
! grep -q "logged phase" "$LOG"; check "the timer never moves" $?
stop_program TERM
[ "$RC" -eq 0 ]; check "exit code 0 (got $RC)" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush wrote the active phase" $?
[ "$(phases)" = "active" ]; check "one active row" $?
kill "$XPID" 2>/dev/null

# ---- 3. The display goes away; the debug file cannot be opened -------------------------------------
start_x
fresh_home displayloss
"$CORVANE" --debug "$WORK/missing/folder/debug.log" >"$WORK/loss.out" 2>"$WORK/loss.err" &
CPID=$!
PIDS+=("$CPID")
wait_line "$WORK/loss.err" "logging phases to " 30; check "runs without its debug file" $?
grep -q -- "--debug: could not open log file '$WORK/missing/folder/debug.log': No such file or directory" "$WORK/loss.err"
check "debug file failure on standard error" $?
[ ! -e "$WORK/missing" ]; check "nothing created for the debug file" $?
sleep 2
kill "$XPID"
for _ in $(seq 80); do kill -0 "$CPID" 2>/dev/null || break; sleep 0.25; done
if kill -0 "$CPID" 2>/dev/null; then kill -9 "$CPID"; fi
wait "$CPID"; RC=$?
[ "$RC" -eq 0 ]; check "display loss ends with exit code 0 (got $RC)" $?
grep -q "session end: display connection lost — exiting" "$WORK/loss.err"; check "display loss logged" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$WORK/loss.err"; check "exit flush after display loss" $?

if [ "$FAILS" -ne 0 ]; then
  for f in cycle/debug.log unsupported/debug.log loss.err; do
    [ -f "$WORK/$f" ] || continue
    echo "---- $f"
    tail -40 "$WORK/$f"
  done
fi
[ "$FAILS" -eq 0 ]
