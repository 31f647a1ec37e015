#!/usr/bin/env bash
# The update check against a site that someone else controls, with the real program under Xvfb: the
# program is built with a loopback address as the maker's site, and a local server there serves an
# update-check page (hostile_site/update-check/index.html) that answers with a version text holding
# line breaks and control characters, then tries for a while to frame, open, post forms to, fetch
# from and navigate to the widget's pages and commands, and to have a file saved. Afterwards:
#  - the widget is the only page of the program that ever ran (one update check, no break window,
#    the widget still shown), and the site never replaced it;
#  - the site's text reached the log on its one line, escaped; nothing of it was saved to disk;
#  - the program still runs and ends cleanly.
# Usage: hostile_site.sh <program built for the site> <site address> <site folder> <screenshot folder>
set -uo pipefail
CORVANE=$1
SITE=$2
SITE_DIR=$3
OUT=$4
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init

serve_site "$SITE" "$SITE_DIR"; check "the site serves at $SITE" $?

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
find_window "$MAIN_TITLE" 20; check "widget shown" $?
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

e2e_finish hostile/debug.log run.err site.log
