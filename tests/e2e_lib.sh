# shellcheck shell=bash
# Shared helpers of the end-to-end scripts that run the real program under Xvfb (sourced, not run).
# They give each script a temporary work folder removed on exit, Xvfb on a free display, a fresh home
# with its own XDG folders and settings file, waits with time limits, faked user input and
# screenshots. Every process a script starts is recorded in PIDS and ended by the exit trap.
# A script calls e2e_init first; it reports with check and ends with `e2e_finish`.

# Sets WORK, PIDS and FAILS and installs the exit trap that ends every recorded process.
e2e_init() {
  WORK=$(mktemp -d /tmp/corvane-e2e.XXXXXX)
  PIDS=()
  FAILS=0
  trap e2e_cleanup EXIT
}

# Succeeds when one of the recorded processes is still a running job of this shell.
recorded_live() {
  local p live
  live=" $(jobs -pr | tr '\n' ' ') "
  for p in "${PIDS[@]}"; do [[ $live == *" $p "* ]] && return 0; done
  return 1
}

# Ends the recorded processes that are still this shell's running jobs: a process already waited
# for is left alone, since its number may belong to someone else by now. What a terminate signal
# has not ended within 2 s is killed. A process that ends on its own meanwhile is no error, so that
# a script under set -e still removes WORK.
e2e_cleanup() {
  local p live deadline=$((SECONDS + 2))
  live=" $(jobs -pr | tr '\n' ' ') "
  for p in "${PIDS[@]}"; do [[ $live == *" $p "* ]] && { kill "$p" 2>/dev/null || :; }; done
  while recorded_live && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  live=" $(jobs -pr | tr '\n' ' ') "
  for p in "${PIDS[@]}"; do [[ $live == *" $p "* ]] && { kill -9 "$p" 2>/dev/null || :; }; done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}

check() {  # name, status (0 = pass)
  if [ "$2" -eq 0 ]; then echo "PASS $1"; else echo "FAIL $1"; FAILS=$((FAILS + 1)); fi
}

# Prints the last lines of each named file (paths relative to WORK) when a check failed, then
# returns the script's verdict.
e2e_finish() {
  local f
  if [ "$FAILS" -ne 0 ]; then
    for f in "$@"; do
      [ -f "$WORK/$f" ] || continue
      echo "---- $f"
      tail -40 "$WORK/$f"
    done
  fi
  [ "$FAILS" -eq 0 ]
}

# Serves the folder $2 over HTTP at the loopback address $1 ("http://host:port") in the background,
# with the server's log in $WORK/site.log, and waits (at most 10 s) until it listens.
serve_site() {
  local hostport=${1#http://}
  python3 -u -m http.server "${hostport##*:}" --bind "${hostport%:*}" --directory "$2" >"$WORK/site.log" 2>&1 &
  PIDS+=($!)
  wait_line "$WORK/site.log" "Serving HTTP" 60
}

# Waits until file $1 has a line matching the extended regex $2, for at most $3 seconds.
wait_line() {
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -Eq -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The number of lines of file $1 that match the extended regex $2, or with -F first, that hold the
# text $2 (0 when the file is missing); a file of /dev/stdin counts the lines piped in.
count_lines() {
  local mode=-E n
  if [ "$1" = -F ]; then mode=-F; shift; fi
  n=$(grep "$mode" -c -- "$2" "$1" 2>/dev/null) || :
  echo "${n:-0}"
}

# Waits until file $1 has at least $3 lines matching the extended regex $2, for at most $4 seconds.
wait_count() {
  local deadline=$((SECONDS + $4))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(count_lines "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits until the command "$@" succeeds, for at most $1 seconds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $deadline ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  return 1
}

# Waits until process $1 has ended, for at most $2 seconds.
wait_gone() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Starts Xvfb on a free display number with extra arguments; sets XPID and DISPLAY. The screen is
# 1280x800 unless XVFB_SCREEN names another size (e.g. 2560x1600). The server picks the number
# itself and writes it once it accepts connections, so that tests running side by side never race
# for one.
start_x() {
  local numfile
  numfile=$(mktemp "$WORK/display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x800}x24" -nolisten tcp "$@" \
    3>"$numfile" >"$numfile.log" 2>&1 &
  XPID=$!
  PIDS+=("$XPID")
  if wait_for 60 test -s "$numfile"; then
    export DISPLAY=":$(head -n 1 "$numfile")"
    return 0
  fi
  echo "cannot start Xvfb"
  cat "$numfile.log"
  exit 1
}

# Starts openbox on DISPLAY and waits (at most 60 s) until it manages the screen; sets WMPID.
start_wm() {
  openbox --sm-disable >"$WORK/openbox-${DISPLAY#:}.log" 2>&1 &
  WMPID=$!
  PIDS+=("$WMPID")
  wait_for 60 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}

# The settings file a run starts with unless it asks otherwise: a 1 min session, a 5 s idle
# threshold, and both autostart marks set so that the run leaves the autostart folder alone.
E2E_SETTINGS='{
  "activeMin": 1,
  "idleSecs": 5,
  "telemetryEnabled": false,
  "autostartInitialized": true,
  "autostartMarkerSynced": true
}'

# A fresh home for one run, named $1: sets HOME and the XDG folders (runtime folder 0700), DB, LOG
# and SETTINGS. Writes $2 as the widget's settings file (default E2E_SETTINGS); "none" writes none,
# as at a first launch.
fresh_home() {
  local root="$WORK/$1"
  mkdir -p "$root/home" "$root/data/com.corvane.app" "$root/config" "$root/runtime" "$root/cache"
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
         XDG_RUNTIME_DIR="$root/runtime" XDG_CACHE_HOME="$root/cache"
  export XDG_SESSION_TYPE=x11
  unset WAYLAND_DISPLAY
  SETTINGS="$root/data/com.corvane.app/settings.json"
  if [ "${2:-}" != none ]; then printf '%s\n' "${2:-$E2E_SETTINGS}" >"$SETTINGS"; fi
  DB="$root/data/com.corvane.app/corvane.db"
  LOG="$root/debug.log"
}

# Waits (at most 10 s) until the wall clock is past the second $1 (seconds since the epoch): a phase
# that began in that second is then at least a second old, the least that the exit flush writes.
wait_after_second() { wait_for 10 clock_past "$1"; }
clock_past() { [ "$(date +%s)" -gt "$1" ]; }

# Waits (at most 10 s) until the wall clock is past the second of the last line of log file $1 that
# matches $2, as wait_after_second does.
wait_past_second_of() {
  local stamp secs
  stamp=$(grep -E -- "$2" "$1" | tail -n 1 | sed -n 's/^\[\([^]]*\)\].*/\1/p')
  secs=$(date -d "$stamp" +%s 2>/dev/null) || return 1
  wait_after_second "$secs"
}

# Succeeds when the settings file SETTINGS holds every key of the JSON object $1 with its value (a
# true or false only as that very value, not as 1 or 0).
settings_hold() {
  python3 - "$SETTINGS" "$1" <<'PY'
import json, sys
d, want = json.load(open(sys.argv[1])), json.loads(sys.argv[2])
same = lambda got, v: got is v if isinstance(v, bool) else got == v
sys.exit(0 if all(same(d.get(k), v) for k, v in want.items()) else 1)
PY
}

# Succeeds when both autostart marks are true in the settings file: the first launch has ended its
# autostart steps.
marks_set() { settings_hold '{"autostartInitialized": true, "autostartMarkerSynced": true}'; }

phases() { sqlite3 "$DB" "SELECT group_concat(phase, ',') FROM (SELECT phase FROM phases ORDER BY id);" 2>/dev/null; }

# Another program holding the database's write lock: sqlite3 in an open exclusive transaction, fed
# through a pipe. lock_db returns once the lock is held; unlock_db commits and ends sqlite3.
lock_db() {
  rm -f "$WORK/lock.in" "$WORK/lock.out"
  mkfifo "$WORK/lock.in"
  sqlite3 "$DB" <"$WORK/lock.in" >"$WORK/lock.out" 2>&1 &
  LOCKPID=$!
  PIDS+=("$LOCKPID")
  exec 7>"$WORK/lock.in"
  printf '.timeout 20000\nBEGIN EXCLUSIVE;\nSELECT %s;\n' "'locked'" >&7
  wait_line "$WORK/lock.out" "^locked$" 30
}
unlock_db() {
  # .quit ends sqlite3 even while a process started since (the user's wiggle) keeps the pipe open.
  printf 'COMMIT;\nSELECT %s;\n.quit\n' "'released'" >&7
  wait_line "$WORK/lock.out" "^released$" 30
  local rc=$?
  exec 7>&-
  wait_gone "$LOCKPID" 10 && wait "$LOCKPID"
  return $rc
}

# Keeps the user "present": a small mouse move every half second until killed (the sleeps are the
# user's pace, far below any idle threshold).
wiggle() {
  while :; do
    xdotool mousemove_relative 2 0 >/dev/null 2>&1; sleep 0.5
    xdotool mousemove_relative -- -2 0 >/dev/null 2>&1; sleep 0.5
  done
}

# Starts wiggle in the background (sets WPID); stop_wiggle ends it.
start_wiggle() { wiggle & WPID=$!; PIDS+=("$WPID"); }
stop_wiggle() { kill "$WPID" 2>/dev/null; wait "$WPID" 2>/dev/null; }

# Starts the program with the arguments "$@", standard output and error to $WORK/$NAME.out/.err
# (NAME defaults to "run"); sets CPID.
start_program() {
  "$CORVANE" "$@" >"$WORK/${NAME:-run}.out" 2>"$WORK/${NAME:-run}.err" &
  CPID=$!
  PIDS+=("$CPID")
}

# Waits (at most 60 s) for the program to end by itself; sets RC (-1 when it had to be killed).
wait_program() {
  if ! wait_gone "$CPID" 60; then kill -9 "$CPID" 2>/dev/null; wait "$CPID" 2>/dev/null; RC=-1; return; fi
  wait "$CPID"; RC=$?
}

# Starts the program as start_program does, with the fast-ticks library (tests/e2e/fast_ticks.c, its
# path in FAST_TICKS) preloaded: its ticks take their real second until fast_ticks asks otherwise,
# and hold_ticks can hold them.
start_program_fast() {
  LD_PRELOAD=$FAST_TICKS CORVANE_FAST_TICKS_FILE="$WORK/fast-ticks" CORVANE_FAST_TICKS_DONE="$WORK/fast-done" \
    CORVANE_FAST_TICKS_HOLD="$WORK/hold-ticks" CORVANE_FAST_TICKS_HELD="$WORK/ticks-held" \
    start_program "$@"
}

# Lets the next $1 ticks of a program started by start_program_fast pass quickly, and waits until
# they have, for at most $2 seconds (default 60).
fast_ticks() {
  rm -f "$WORK/fast-done"
  echo "$1" >"$WORK/fast-ticks.new" && mv "$WORK/fast-ticks.new" "$WORK/fast-ticks"
  wait_for "${2:-60}" test -e "$WORK/fast-done"
}

# Holds the ticks of a program started by start_program_fast, and waits (at most $1 seconds, default
# 60) until the ticker waits in a held tick: from then on the timer, its clock and the idle counter
# stand still, and once the page has drawn the last tick's snapshot a screenshot stays the same
# however long it takes. release_ticks lets them go on.
hold_ticks() {
  rm -f "$WORK/ticks-held"
  : >"$WORK/hold-ticks"
  wait_for "${1:-60}" test -e "$WORK/ticks-held"
}
release_ticks() { rm -f "$WORK/hold-ticks" "$WORK/ticks-held"; }

stop_program() {  # sends $1 to the program and waits (at most 60 s); sets RC
  kill "-$1" "$CPID" 2>/dev/null
  wait_program
}

MAIN_TITLE='^Corvane$'   # the widget window's title, for the window helpers below
ALERT_TITLE='^Corvane .* break$'   # the break window's

# The accent colours of the three phases (the stylesheet's), as a screenshot shows them.
ACTIVE='#3fb6a8'
BREAK='#f0a44b'
OVERTIME='#e5564e'

# Window ids of the visible windows whose title matches the regex $1 (match the em dash of a title
# with ".*": in the C locale it is three bytes). xdotool matches without regard to case, which would
# also find GTK's tooltip windows named after the program ("corvane"): the names are matched again here.
visible_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    xdotool getwindowname "$w" 2>/dev/null | grep -Eq -- "$1" && echo "$w"
  done
}

# The id of the first visible window whose title matches $1, waiting at most $2 seconds; sets WIN.
find_window() {
  local deadline=$((SECONDS + $2))
  WIN=""
  while [ $SECONDS -lt $deadline ]; do
    WIN=$(visible_windows "$1" | head -n 1)
    [ -n "$WIN" ] && return 0
    sleep 0.25
  done
  return 1
}

main_visible() { [ -n "$(visible_windows "$MAIN_TITLE")" ]; }

# The processes below process $1, one pid a line.
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
# The web content processes of the program started last (CPID), one pid a line.
web_pids() {
  local p
  for p in $(descendants "$CPID"); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ] && echo "$p"; done
}
# The program's web process (the first, should there be more); fails when none runs.
web_process() { local p; p=$(web_pids | head -n 1); [ -n "$p" ] && echo "$p"; }
web_process_runs() { web_process >/dev/null; }

# Starts the program (standard output and error to $WORK/$1.out/.err) on a fresh home named $1 whose
# settings hold a 45 min session, an idle threshold of $2 s, the update check on ($3 true) or off and
# the marks of an earlier launch, and waits until the widget is shown (sets MAIN) and its web
# process runs (sets WEB).
start_widget_case() {
  fresh_home "$1" '{
    "activeMin": 45,
    "idleSecs": '"$2"',
    "telemetryEnabled": '"$3"',
    "hasLaunchedBefore": true,
    "autostartInitialized": true,
    "autostartMarkerSynced": true
  }'
  NAME=$1 start_program --debug "$LOG"
  wait_line "$LOG" "logging phases to $DB\$" 30; check "$1: program started" $?
  find_window "$MAIN_TITLE" 60; check "$1: widget shown" $?
  MAIN=$WIN
  wait_for 60 web_process_runs
  WEB=$(web_pids)
  [ -n "$WEB" ]; check "$1: the web process runs" $?
}

# Succeeds when window $1 changes within 15 s: its clock ticks and the page is drawn.
clock_moves() { shot "$1" "$WORK/tick-a.png" && wait_for 15 shot_differs "$1"; }
shot_differs() { shot "$1" "$WORK/tick-b.png" && [ "$(changed_pixels "$WORK/tick-a.png" "$WORK/tick-b.png")" != 0 ]; }
main_hidden() { ! main_visible; }

# Gives window $1 the keyboard focus (there is no window manager: the X focus is set directly) and
# moves the pointer over it, so that both the server and GTK see it as the active window.
focus_window() {
  xdotool mousemove --window "$1" 30 200 >/dev/null 2>&1
  xdotool windowfocus --sync "$1" >/dev/null 2>&1
}

# Writes a PNG of window $1 (or "root") to $2. An empty id fails (import would wait for a click).
shot() { [ -n "$1" ] && timeout 30 import -window "$1" "$2" >/dev/null 2>&1; }

# Position and size of window $1 as "x,y wxh" (the X server's view, frame excluded).
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}'
}

# Succeeds when window $1's _NET_WM_STATE holds every state named after it (ABOVE, MAXIMIZED_VERT ...).
wm_state_has() {
  local state w=$1
  shift
  state=$(xprop -id "$w" _NET_WM_STATE 2>/dev/null) || return 1
  for s in "$@"; do [[ $state == *"_NET_WM_STATE_$s"* ]] || return 1; done
}

# Counts the pixels that differ (by more than 3 %) between the PNGs $1 and $2, within the box $3
# (WxH+X+Y) when one is given.
changed_pixels() {
  if [ -n "${3:-}" ]; then
    compare -metric AE -fuzz 3% -crop "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1
  else
    compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1
  fi
}

# Shoots window $1 to $2 until two shots in a row agree (within the box $4, WxH+X+Y, when one is
# given), for at most $3 seconds: what the last input or resize changed has been drawn, and no
# glide is under way. The box must leave out what a tick changes (the clock, the idle counter), or
# the ticks be held (hold_ticks): two shots of a ticking page agree only on a machine quick enough
# to take both within one second.
wait_still() {
  local deadline=$((SECONDS + $3)) before="$2.before.png"
  shot "$1" "$before"
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    shot "$1" "$2"
    [ "$(changed_pixels "$before" "$2" "${4:-}")" = 0 ] && { rm -f "$before"; return 0; }
    cp "$2" "$before"
  done
  rm -f "$before"
  return 1
}

# Counts the pixels of the exact colour $2 ("#rrggbb") in the PNG $1.
count_colour() {
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# The colour of the ring's track on the widget page: drawn as soon as the page is.
PAGE_TRACK='#283442'

# Succeeds when the PNG $1 shows the widget page: more than 1000 pixels of its ring's track.
page_shown() { [ "$(count_colour "$1" "$PAGE_TRACK")" -gt 1000 ]; }

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/e2e" && pwd)
# Succeeds when a shot of window $1 (the widget in its full view, at scale $2, default 1) shows the
# page done with its start: its footer shows the version, which the page draws only after its first
# snapshot and totals, with its buttons and keys bound (tests/e2e/layout_check.py).
page_started() {
  shot "$1" "$WORK/started.png" && python3 "$E2E_DIR/layout_check.py" "$WORK/started.png" "${2:-1}" started >/dev/null
}

# Counts the pixels of the exact colour $3 in the box $2 (WxH+X+Y) of the PNG $1.
count_colour_in() {
  convert "$1" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
