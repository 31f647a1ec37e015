#!/usr/bin/env bash
# The web engine ending the program, on the real program under Xvfb with a temporary home (a 1 min
# session, a 5 s idle threshold). A web process that crashes at its start makes WebKitGTK's process
# launcher, which waits for the new process's id, end the program through GLib's fatal error path
# (g_error; today "readPIDFromPeer: Unexpected short read from PID socket"). The test kills the
# program's web process as a crash would, while web_process_start_crash.so, preloaded (the engine's
# processes inherit it), makes every web process that starts from then on crash at once: the
# program ends at its first reload of the pages. Before that, another program holds the database's
# write lock while the session ends, so that the session's row is held, and the break is the phase
# in progress. Checked:
#  - the exit code is the fatal stop's 101, not GLib's trap (133), and standard error holds the
#    engine's own message;
#  - the log names that message as the reason ("the web engine ended the program: ...") before the
#    exit flush's lines;
#  - the exit flush wrote the held row and the phase in progress: corvane.db holds the session and the
#    break, the break starting where the session ended.
# Usage: engine_abort.sh <path of corvane> <web_process_start_crash.so>
set -uo pipefail
CORVANE=$1
CRASH_AT_START=$2
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init

start_x
fresh_home abort
CRASH_FLAG="$WORK/crash-web-processes"
LD_PRELOAD=$CRASH_AT_START CORVANE_WEB_CRASH_FLAG=$CRASH_FLAG NAME=abort start_program --debug "$LOG"
wait_line "$LOG" "logging phases to $DB\$" 30; check "program started" $?
find_window "$MAIN_TITLE" 60; check "main window shown" $?

# Away from the start: the session ends after the idle threshold, while the file is locked.
lock_db; check "another program holds the write lock" $?
wait_line "$LOG" "phase 'active' \([0-9]+s\) ended — held for the next write \(1 held\)" 60
check "the session's row is held" $?
unlock_db; check "the lock is released" $?
wait_line "$LOG" "\] break window created$" 30; check "the break is in progress" $?

: >"$CRASH_FLAG"
WEB=$(web_process)
[ -n "$WEB" ] && kill -9 "$WEB"; check "the web process is killed" $?
wait_program
grep -q "recovery: web process of window '[a-z]*' crashed — reloading its page in 0 s$" "$LOG"
check "the program reloads its pages" $?
[ "$RC" -eq 101 ]; check "the engine's abort ends the program with exit code 101 (got $RC)" $?

# GLib's line: "** (corvane:PID): ERROR **: HH:MM:SS.mmm: {message}".
ENGINE_MESSAGE=$(sed -n 's/.*ERROR \*\*: [0-9:.]*: //p' "$WORK/abort.err" | head -n 1)
[ -n "$ENGINE_MESSAGE" ]; check "standard error holds the engine's message ($ENGINE_MESSAGE)" $?
REASON="the web engine ended the program: $ENGINE_MESSAGE"
[ "$(count_lines -F "$LOG" "] [corvane] $REASON")" -eq 1 ]; check "the log names it as the reason" $?
after_reason() { REASON=$REASON awk 'seen; index($0, ENVIRON["REASON"]) { seen = 1 }' "$LOG"; }
after_reason | grep -q "wrote 1 held phase row(s)"; check "then the exit flush writes the held row" $?
after_reason | grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit$"; check "and the break in progress" $?
got=$(phases)
[ "$got" = "active,break" ]; check "rows of corvane.db ($got)" $?
sqlite3 "$DB" "SELECT count(*) FROM phases a JOIN phases b ON b.id = a.id + 1 WHERE b.started = a.ended
               AND b.ended > b.started;" | grep -qx 1
check "the break starts where the session ended and lasts until the exit" $?

e2e_finish abort/debug.log abort.err
