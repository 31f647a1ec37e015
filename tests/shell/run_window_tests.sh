#!/usr/bin/env bash
# Runs the shell fixture program headless: its own X server (Xvfb), a window manager (openbox, so
# that always-on-top and close requests behave as on a desktop) and a loopback-only HTTP server for
# the remote pages. Usage: run_window_tests.sh <shell_fixture_app> <fixture folder>
set -euo pipefail
APP=$1
FIXTURE=$2
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init

export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" \
       XDG_RUNTIME_DIR="$WORK/runtime" XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11

start_x
start_wm || true   # the fixture runs on even when openbox has not answered in time

mkdir -p "$WORK/www"
cp "$FIXTURE/remote.html" "$FIXTURE/away.html" "$FIXTURE/remote_probe.js" "$WORK/www/"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/www" >"$WORK/http.log" 2>&1 &
PIDS+=($!)
wait_line "$WORK/http.log" "port [0-9]+" 60 || { echo "http server did not start"; cat "$WORK/http.log"; exit 1; }
PORT=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/http.log" | head -1)

# Runs the fixture for at most $1 seconds with its standard output to $2 (standard error to
# err.log) and the environment assignments that follow; sets STATUS.
run_fixture() {
  local limit=$1 out=$2
  shift 2
  STATUS=0
  env "$@" timeout "$limit" "$APP" "$FIXTURE" "$PORT" >"$out" 2>"$WORK/err.log" || STATUS=$?
}
# How often the plug-ins' exit work ran after the exit event, in the fixture's output $1.
cleanups_after_exit() { sed -n '/^exit event with code/,$p' "$1" | count_lines /dev/stdin '^plug-in exit work$'; }

run_fixture "${FIXTURE_TIMEOUT:-300}" "$WORK/out.log"
cat "$WORK/out.log"
# After the exit event the shell's pre-exit clean-up (the plug-ins' exit work) runs exactly once.
CLEANUPS=$(cleanups_after_exit "$WORK/out.log")
if [ "$CLEANUPS" -ne 1 ]; then echo "FAIL the plug-ins' exit work ran $CLEANUPS times after the exit event"; fi
if [ "$STATUS" -ne 0 ] || grep -q '^FAIL' "$WORK/out.log" || ! grep -q '^exit event with code 0' "$WORK/out.log" ||
   [ "$CLEANUPS" -ne 1 ]; then
  echo "--- fixture exit status $STATUS; stderr:"
  tail -40 "$WORK/err.log"
  exit 1
fi

# Each refused dialog is logged, on one line.
for what in "a script dialog ('alert')" "a script dialog ('confirm')" "a script dialog ('prompt')" "the print dialog"; do
  if [ "$(count_lines -F "$WORK/err.log" "window 'main': a page asked for $what — not shown")" -ne 1 ]; then
    echo "FAIL the refusal of $what is not logged once"
    tail -40 "$WORK/err.log"
    exit 1
  fi
done

# Runs the fixture with the switch $2 (within $1 seconds) and checks that the run ended with code 0,
# sent the exit event (the program's last save) once and ran the clean-up once; $3 names the case.
exits_once() {
  local log="$WORK/$2.log"
  run_fixture "$1" "$log" "$2=1"
  local events cleanups
  events=$(count_lines "$log" '^exit event with code 0$')
  cleanups=$(cleanups_after_exit "$log")
  if [ "$STATUS" -ne 0 ] || [ "$events" -ne 1 ] || [ "$cleanups" -ne 1 ]; then
    echo "FAIL $3: status $STATUS, $events exit events, the exit work ran $cleanups times after them"
    cat "$log"
    tail -40 "$WORK/err.log"
    exit 1
  fi
  echo "PASS $3 sends the exit event once and cleans up once"
}

# A quit that comes while the loop is ending still sends the exit event, once, and the clean-up runs
# once.
exits_once 120 FIXTURE_QUIT_DURING_EXIT "a quit during the exit"
# An exit asked while a modal loop runs inside the main loop (a dialog waiting for an answer that
# never comes) still ends the run.
exits_once 60 FIXTURE_QUIT_IN_MODAL "an exit during a modal loop"

# The web engine aborting (a fatal GLib message) in each case of the fixture (FIXTURE_ENGINE_ABORT):
# the run ends with the fatal stop's code 101 instead of GLib's trap, after exactly one exit event
# (the program's last save), which comes on the thread of the abort, or is the exit already under
# way; nothing else of the clean-up runs. Standard error holds GLib's own line and the shell's log
# line, which names the message (its escape sequence escaped) and its domain when it has one.
#   case|thread and code of the one exit event|the shell's log line
ABORT_CASES=(
  "main|code 101 on the main thread|the web engine ended the program: the engine gave up \\u001b[2J on the main thread"
  "thread|code 101 on another thread|the web engine ended the program: the engine gave up \\u001b[2J on its thread (domain 'FixtureEngine')"
  "in-exit|code 0 on the main thread|the web engine ended the program: the engine gave up \\u001b[2J during the save"
)
for row in "${ABORT_CASES[@]}"; do
  IFS='|' read -r abort_case exit_event abort_line <<<"$row"
  log="$WORK/abort-$abort_case.log"
  run_fixture 120 "$log" FIXTURE_ENGINE_ABORT="$abort_case"
  failed=()
  [ "$STATUS" -eq 101 ] || failed+=("exit status $STATUS")
  [ "$(count_lines "$log" '^exit event with code')" -eq 1 ] && [ "$(count_lines -F "$log" "exit event with $exit_event")" -eq 1 ] ||
    failed+=("not one exit event with $exit_event")
  [ "$(cleanups_after_exit "$log")" -eq 0 ] || failed+=("the plug-ins' exit work ran")
  [ "$(count_lines -F "$WORK/err.log" "] [corvane] $abort_line")" -eq 1 ] || failed+=("no log line '$abort_line'")
  grep -q 'ERROR \*\*: .*the engine gave up' "$WORK/err.log" || failed+=("GLib's own line is missing")
  if [ "$abort_case" = main ]; then
    grep -q 'Fixture-WARNING \*\*: .*a warning that ends nothing$' "$WORK/err.log" &&
      grep -q 'Fixture-CRITICAL \*\*: .*a critical message that ends nothing$' "$WORK/err.log" ||
      failed+=("a message that is not fatal lost its output")
  fi
  if [ "${#failed[@]}" -ne 0 ]; then
    echo "FAIL an engine abort ($abort_case): ${failed[*]}"
    cat "$log"
    tail -40 "$WORK/err.log"
    exit 1
  fi
  echo "PASS an engine abort ($abort_case) ends with code 101 after the one exit event with $exit_event"
done
