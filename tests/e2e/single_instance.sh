#!/usr/bin/env bash
# One instance per session, with real launches of the program under Xvfb and temporary homes:
#  1. a first launch (no settings file) ends its start steps with autostart on: the entry
#     $XDG_CONFIG_HOME/autostart/Corvane.desktop starts the full path with --autostarted, and both
#     autostart marks are true in settings.json;
#  2. its close button hides the main window; a second launch with the same runtime folder and
#     session, with an argument holding "|", ends with exit code 0 without a window of its own, and
#     the first logs the reopen line and shows its main window again;
#  3. after a kill -9 of the first, the next launch becomes a full instance; a launch made while it
#     is still starting waits for it and is handed over once its window exists; a launch without
#     any display is handed over too (the guard runs before the window toolkit starts);
#  4. a launch with another runtime folder runs side by side with it.
# Usage: single_instance.sh <path of corvane>
set -uo pipefail
CORVANE=$1
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
EXE=$(readlink -f "$CORVANE")
REOPEN="reopen: single-instance relaunch — showing the main window (show_main)"
export XDG_SESSION_ID=e2e-session

visible_count() { visible_windows "$MAIN_TITLE" | wc -l; }
visible_count_is() { [ "$(visible_count)" -eq "$1" ]; }

# ---- 1. First launch: autostart on, both marks ------------------------------------------------------
start_x
fresh_home first none
ENTRY="$XDG_CONFIG_HOME/autostart/Corvane.desktop"
FIRST_LOG=$LOG
NAME=first start_program --debug "$LOG"
FIRST=$CPID
wait_line "$LOG" "logging phases to $DB\$" 60; check "first launch runs" $?
find_window "$MAIN_TITLE" 60; check "first launch shows its main window" $?
MAIN=$WIN
wait_for 30 marks_set; check "both autostart marks in settings.json" $?
[ -f "$ENTRY" ]; check "autostart entry written" $?
grep -Eqx "Exec=(\"$EXE\"|$EXE) --autostarted" "$ENTRY"; check "entry starts the full path with --autostarted" $?
grep -qx "Type=Application" "$ENTRY" && grep -qx "\[Desktop Entry\]" "$ENTRY"; check "entry is a desktop entry" $?

# ---- 2. Hidden by its close button, shown by a relaunch ---------------------------------------------
wait_for 120 page_started "$MAIN"; check "the page has done its start (its buttons answer)" $?
xdotool mousemove --window "$MAIN" 428 16 click 1   # #close-btn, last button of the title bar
xdotool mousemove 1270 790
wait_for 30 main_hidden; check "close button hides the main window" $?
kill -0 "$FIRST" 2>/dev/null; check "first instance keeps running while hidden" $?
mkdir -p "$WORK/elsewhere"
(cd "$WORK/elsewhere" && exec "$CORVANE" --debug "$WORK/second.log" "a|b" "c d") \
  >"$WORK/second.out" 2>"$WORK/second.err" &
SECOND=$!
PIDS+=("$SECOND")
wait_gone "$SECOND" 60; check "second launch ends by itself" $?
wait "$SECOND"; RC=$?
[ "$RC" -eq 0 ]; check "second launch exits with code 0 (got $RC)" $?
grep -q "environment: corvane v1.0.0" "$WORK/second.log"; check "second launch wrote its start-up lines" $?
! grep -Eq "logging phases to|window created" "$WORK/second.log"; check "second launch opened no database and no window" $?
wait_for 30 grep -qF -- "$REOPEN" "$FIRST_LOG"; check "first instance logs the reopen line" $?
wait_for 30 main_visible; check "main window visible again" $?
[ "$(visible_count)" -eq 1 ]; check "one main window on the display" $?

# ---- 3. A crash leaves nothing in the way -----------------------------------------------------------
kill -9 "$FIRST"
wait "$FIRST" 2>/dev/null
wait_for 30 main_hidden
SOCKET="$XDG_RUNTIME_DIR/com.corvane.app-sic-$XDG_SESSION_ID"
OLD_SOCKET=$(stat -c '%i %z' "$SOCKET" 2>/dev/null)
new_socket() { [ -S "$SOCKET" ] && [ "$(stat -c '%i %z' "$SOCKET")" != "$OLD_SOCKET" ]; }
NAME=third start_program --debug "$WORK/third.log"
THIRD=$CPID
# While it starts (its guard is up, its window not yet): a launch waits and is handed over.
wait_for 30 new_socket; check "the new instance takes the guard first" $?
if grep -q "window created\|logging phases" "$WORK/third.log"; then STARTING=no; else STARTING=yes; fi
"$CORVANE" --debug "$WORK/early.log" >"$WORK/early.out" 2>&1 &
EARLY=$!
PIDS+=("$EARLY")
wait_line "$WORK/third.log" "logging phases to $DB\$" 60; check "launch after kill -9 becomes a full instance" $?
find_window "$MAIN_TITLE" 60; check "its main window shows" $?
kill -0 "$THIRD" 2>/dev/null; check "it keeps running" $?
CPID=$EARLY; wait_program
[ "$RC" -eq 0 ]; check "a launch made while it started hands over and exits 0 (got $RC, made while starting: $STARTING)" $?
wait_for 30 grep -qF -- "$REOPEN" "$WORK/third.log"; check "the new instance logs the reopen line" $?
# ...and it is the instance that the next launches hand over to, one without a display included.
"$CORVANE" --debug "$WORK/fourth.log" >"$WORK/fourth.out" 2>&1 &
FOURTH=$!
PIDS+=("$FOURTH")
CPID=$FOURTH; wait_program
[ "$RC" -eq 0 ]; check "a further launch hands over and exits 0 (got $RC)" $?
(unset DISPLAY WAYLAND_DISPLAY; exec "$CORVANE" --debug "$WORK/headless.log") >"$WORK/headless.out" 2>&1 &
HEADLESS=$!
PIDS+=("$HEADLESS")
CPID=$HEADLESS; wait_program
[ "$RC" -eq 0 ]; check "a launch without a display hands over and exits 0 (got $RC)" $?
grep -q "environment: corvane v1.0.0" "$WORK/headless.log"; check "  after its start-up lines" $?
reopen_lines_are() { [ "$(count_lines -F "$WORK/third.log" "$REOPEN")" -eq "$1" ]; }
wait_for 30 reopen_lines_are 3; check "the new instance logs one reopen line per launch" $?

# ---- 4. Another runtime folder: a second session side by side ---------------------------------------
fresh_home other
NAME=other start_program --debug "$LOG"
OTHER=$CPID
wait_line "$LOG" "logging phases to $DB\$" 60; check "launch with another runtime folder runs" $?
wait_for 30 visible_count_is 2; check "two main windows side by side" $?
kill -0 "$THIRD" 2>/dev/null && kill -0 "$OTHER" 2>/dev/null; check "both instances running" $?

CPID=$OTHER; stop_program TERM
[ "$RC" -eq 0 ]; check "other instance ends with exit code 0 (got $RC)" $?
CPID=$THIRD; stop_program TERM
[ "$RC" -eq 0 ]; check "instance ends with exit code 0 (got $RC)" $?

e2e_finish first/debug.log first.err second.log second.err third.log third.err early.out headless.out other/debug.log
