#!/usr/bin/env bash
# One cycle of the real program built with AddressSanitizer and UndefinedBehaviorSanitizer, under
# Xvfb with a temporary home: it starts, ticks, the user being away for the 5 s idle threshold turns
# its session into a break with its break window, and a terminate signal ends it with its exit flush;
# a second run ends by Ctrl+Q on the widget. Every exit path of the program ends the process at once, and the
# sanitizer build runs the leak check just before (src/platform/sanitized/): a leak whose stack is
# not the window toolkit's or the web engine's own (lsan.supp) ends the run with the sanitizer's
# report and a failing exit code. Run by scripts/test-sanitizers.sh.
# Usage: program_cycle.sh <path of corvane> <lsan.supp>
set -uo pipefail
CORVANE=$1
SUPPRESSIONS=$2
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
# A short allocation stack keeps the suppressions to the frames around each allocation, so that an
# allocation of ours made inside a toolkit callback is still ours.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=8
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

start_x
fresh_home cycle
xdotool mousemove 1270 790   # the user is away
NAME=cycle start_program --debug "$LOG"
wait_line "$LOG" "logging phases to $DB\$" 120; check "the program starts and opens the database" $?
find_window "$MAIN_TITLE" 120; check "main window shown" $?
wait_line "$LOG" "logged phase 'active' \([0-9]+s\)" 60; check "away: the session is recorded and a break begins" $?
wait_line "$LOG" "\] break window created$" 120; check "break window created" $?
wait_past_second_of "$LOG" "logged phase 'active'"
stop_program TERM
[ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 after the leak check (got $RC)" $?
grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the break" $?
! grep -Eq "Sanitizer|runtime error:" "$WORK/cycle.err"; check "no sanitizer report" $?
[ "$(phases)" = "active,break" ]; check "rows of corvane.db ($(phases))" $?

# The other way out: Ctrl+Q on the widget (the page's quit command), with no break to come in the
# way, once the page has bound its keys. The key is pressed again until the program has quit.
fresh_home quit '{"activeMin": 45, "idleSecs": 3600, "telemetryEnabled": false,
  "autostartInitialized": true, "autostartMarkerSynced": true}'
NAME=quit start_program --debug "$LOG"
find_window "$MAIN_TITLE" 120; check "second run: main window shown" $?
wait_line "$LOG" "logging phases to $DB\$" 120; check "second run: the database is open" $?
wait_for 300 page_started "$WIN"; check "second run: the page has done its start" $?
quit_keys() { focus_window "$WIN"; xdotool key ctrl+q; wait_gone "$CPID" 2; }
wait_for 120 quit_keys
wait_program
[ "$RC" -eq 0 ]; check "Ctrl+Q ends with exit code 0 after the leak check (got $RC)" $?
! grep -Eq "Sanitizer|runtime error:" "$WORK/quit.err"; check "second run: no sanitizer report" $?

grep -h -E -A40 "ERROR: (Leak|Address)Sanitizer|runtime error:" "$WORK/cycle.err" "$WORK/quit.err" | head -80
e2e_finish cycle/debug.log quit/debug.log
