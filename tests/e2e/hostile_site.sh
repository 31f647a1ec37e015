#!/usr/bin/env bash
# The update check against a site that someone else controls, with the real program under Xvfb: the
# program is built with a loopback address as the maker's site, and a local server there
# (hostile_site_server.py) answers the update check with a different page per run:
#  1. hostile_site/update-check/index.html answers with a version text holding line breaks and
#     control characters, then tries for a while to frame, open, post forms to, fetch from and
#     navigate to the widget's pages and commands, and to have a file saved. Afterwards the widget is
#     the only page of the program that ever ran (one update check, no break window, the widget still
#     shown), and the site never replaced it; the site's text reached the log on its one line,
#     escaped; nothing of it was saved to disk.
#  2. The update check answered with a redirect to a file: the same web process lives on, no page is
#     recovered and the widget still ticks.
#  3. hostile_site/answers/index.html asks for every dialog (alert, confirm, prompt, print), answers
#     with bidirectional controls, a lone surrogate, a version text of a million characters, one
#     message of 50 MB and a flood of messages, and sends frames of its own and itself through
#     redirects to file, data, about, our own and an unknown scheme. Afterwards the widget still
#     ticks, no dialog was shown, the web process lives on, the log and the settings file stay small.
# After each run, SIGTERM ends the program with code 0 and the phase row written. Last, a bare web
# view without the program's guards (dialog_probe) shows that the dialog checks find a dialog.
# Usage: hostile_site.sh <program built for the site> <site address> <site folder> <screenshot folder>
#                        <dialog probe>
set -uo pipefail
CORVANE=$1
SITE=$2
SITE_DIR=$3
OUT=$4
PROBE=$5
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init

HOSTPORT=${SITE#http://}
HOST=${HOSTPORT%:*}
PORT=${HOSTPORT##*:}
CASE_FILE="$WORK/site-case"
echo pages >"$CASE_FILE"
python3 -u "$(dirname "$0")/hostile_site_server.py" "$HOST" "$PORT" "$SITE_DIR" "$CASE_FILE" >"$WORK/site.log" 2>&1 &
PIDS+=($!)
wait_line "$WORK/site.log" "Serving HTTP" 60; check "the site serves at $SITE" $?

start_x
# The check is on; idle breaks are far away, so that no break window opens by itself.
fresh_home hostile '{
  "activeMin": 45,
  "idleSecs": 600,
  "telemetryEnabled": true,
  "autostartInitialized": true,
  "autostartMarkerSynced": true
}'
start_program --debug "$LOG"
wait_line "$LOG" "logging phases to $DB\$" 30; check "program started" $?
find_window "$MAIN_TITLE" 60; check "widget shown" $?
MAIN=$WIN
wait_line "$WORK/site.log" "GET /update-check/\?v=1\.0\.0&new=1 " 30; check "the widget asked the site" $?
wait_line "$WORK/site.log" "GET /report/done " 60; check "the site's page tried everything, four times" $?
sleep 3  # its last try, to turn its own frame into the widget, has had its time
grep -o 'GET /report/round-4[^ ]*' "$WORK/site.log" | sed 's/^/  /'

[ "$(count_lines -F "$LOG" "[update] checking for updates: $SITE/update-check/?v=1.0.0&new=1 (new install: true)")" -eq 1 ] &&
  [ "$(count_lines -F "$LOG" "[update] checking")" -eq 1 ]
check "the widget page ran once: one update check" $?
! grep -q "window created" "$LOG"; check "no break window was made" $?
[ -z "$(visible_windows 'break')" ]; check "no break window on the display" $?
[ "$(visible_windows "$MAIN_TITLE" | wc -l)" -eq 1 ]; check "the widget is still shown, once" $?
! grep -q "GET /report/elsewhere" "$WORK/site.log"; check "the site's page never replaced the widget" $?
kill -0 "$CPID"; check "program still running" $?
grep -q "GET /payload.dat " "$WORK/site.log"; check "the site offered a file" $?
[ -z "$(find "$WORK" \( -name 'evil*' -o -name 'payload*' \) -print -quit)" ]; check "no file of the site was saved" $?

ESCAPED='latest v9.9.9\n[2030-01-01 00:00:00.000] [corvane] FORGED LOG LINE\r\u001b[2J — update available'
grep -qF -- "[update] result: installed v1.0.0, $ESCAPED" "$LOG"; check "the site's text is logged on its line, escaped" $?
[ "$(count_lines -F "$LOG" FORGED)" -eq 1 ] && ! grep -q '^\[2030' "$LOG"; check "no forged log line" $?
! grep -q $'\e' "$LOG"; check "no control character in the log" $?

shot "$MAIN" "$OUT/e2e-hostile-site-widget.png"; check "widget screenshot with the update notice" $?
stop_program TERM
[ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the session" $?

[ -n "$(phases)" ]; check "the phase row is written" $?

# ---- helpers of the runs below ------------------------------------------------------------------
# The engine draws a script dialog inside the view, in the face colour of GTK's theme, which nothing
# of the widget page has. A print dialog is a window of its own.
DIALOG_FACE='#f6f5f4'
dialog_in_view() { [ "$(count_colour "$1" "$DIALOG_FACE")" -gt 2000 ]; }
print_window_shown() { [ -n "$(visible_windows '^Print$')" ]; }
probe_dialog_seen() { shot "$WIN" "$WORK/probe.png" && dialog_in_view "$WORK/probe.png"; }
# Starts the program on a fresh home named $1 whose update check gets the site's case $2 (default
# $1), with idle breaks far away; sets MAIN and WEB.
start_case() {
  echo "${2:-$1}" >"$CASE_FILE"
  start_widget_case "$1" 600 true
}
# SIGTERM ends the program with code 0, and the phase in progress is written.
end_case() {
  stop_program TERM
  [ "$RC" -eq 0 ]; check "$1: SIGTERM ends with exit code 0 (got $RC)" $?
  grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG" && [ -n "$(phases)" ]
  check "$1: the final phase row is written" $?
}

# ---- 2. the update check redirected to a file ---------------------------------------------------
# The engine refuses the redirect inside the web process and reports the refused file address to
# the program's own process, which ends a web process that was never given file addresses; the
# program gives its web process that leave (GtkShellBackend::load_page), so the same web process
# lives on and nothing is recovered.
start_case redirect-file "redirect file:///nonexistent"
wait_line "$WORK/site.log" 'GET /update-check/\?v=1\.0\.0&new=0 HTTP/1\.[01]" 302 ' 30
check "redirect-file: the site redirected the check" $?
sleep 3  # the engine's answer to the redirect has had its time
[ "$(web_pids)" = "$WEB" ]; check "redirect-file: the same web process lives on" $?
! grep -qF "recovery:" "$LOG"; check "redirect-file: no page was recovered" $?
clock_moves "$MAIN" && clock_moves "$MAIN"; check "redirect-file: the widget still ticks" $?
kill -0 "$CPID" && [ -n "$(visible_windows "$MAIN_TITLE")" ]; check "redirect-file: the program runs on, its widget shown" $?
end_case redirect-file

# ---- 3. dialogs, broken and huge answers, a flood, and redirects to other schemes ---------------
start_case answers
wait_line "$WORK/site.log" "GET /report/answers%20finished " 300; check "answers: the site's page did everything" $?
grep -o 'GET /report/[^ ]*' "$WORK/site.log" | sed -n '/dialogs\|answers\|frames/s/^/  /p'
wait_line "$WORK/site.log" 'GET /redirect\?to=corvane' 30; check "answers: the site's frame sent itself to the widget's page" $?
clock_moves "$MAIN" && clock_moves "$MAIN"; check "answers: the widget still ticks" $?
shot "$MAIN" "$OUT/e2e-hostile-answers-widget.png"
! dialog_in_view "$OUT/e2e-hostile-answers-widget.png"; check "answers: no dialog in the widget" $?
! print_window_shown; check "answers: no print dialog" $?
[ "$(web_pids)" = "$WEB" ]; check "answers: the same web process lives on" $?
SIZE=$(stat -c %s "$LOG")
[ "$SIZE" -lt 1048576 ]; check "answers: the log stays under 1 MB ($SIZE bytes)" $?
grep -qF 'log_line: the pages write more than one line a second' "$LOG"; check "answers: the flood was cut, and said so" $?
grep -qF "[update] result: installed v1.0.0, latest v9.9.9"$'\u200b' "$LOG" &&
  grep -qF ' — ignored, longer than 64 characters' "$LOG"
check "answers: the million-character version is logged shortened, and ignored" $?
grep -qF 'latest v9.9.9\u202e1.0.0\u2066x\u2069\u200f\u061c — update available' "$LOG"
check "answers: bidirectional controls are escaped in the log" $?
grep -qF "latest v9.9.9"$'\xef\xbf\xbd'" — update available" "$LOG"; check "answers: a lone surrogate is logged as U+FFFD" $?
SIZE=$(stat -c %s "$SETTINGS")
[ "$SIZE" -lt 4096 ]; check "answers: settings.json stays under 4 KB ($SIZE bytes)" $?
end_case answers

# ---- the same checks find a dialog where one is shown ---------------------------------------------
"$PROBE" alert >"$WORK/probe.out" 2>&1 &
PROBE_PID=$!
PIDS+=("$PROBE_PID")
find_window '^dialog probe$' 60; check "probe: shown" $?
wait_for 60 probe_dialog_seen
check "probe: the check finds the engine's script dialog in a view without the guard" $?
kill "$PROBE_PID"; wait "$PROBE_PID" 2>/dev/null
"$PROBE" print >"$WORK/probe.out" 2>&1 &
PROBE_PID=$!
PIDS+=("$PROBE_PID")
wait_for 60 print_window_shown; check "probe: the check finds the print dialog of a view without the guard" $?
kill "$PROBE_PID"; wait "$PROBE_PID" 2>/dev/null

e2e_finish hostile/debug.log run.err site.log redirect-file/debug.log redirect-file.err answers/debug.log answers.err
