#!/usr/bin/env bash
# A web process that stops answering or keeps growing is ended and the windows come back, with the
# real program under Xvfb (built with a loopback address as the maker's site, as hostile_site.sh
# explains) and a temporary home. All windows share the one web process, so a hang freezes all.
#  - hung, for each way in the table below: the user goes away during the hang, so that the break
#    window opens on the hung process (an empty rectangle that only its page could close). The
#    program ends the process ("stopped answering" in each window's recovery line); the widget comes
#    back as recovered (so the site that hung it is not asked again) and ticks, the break window
#    shows its page, counts and closes itself when the user is back; Ctrl+Q quits with code 0.
#      busy     the update page answers, then loops without end
#      stopped  the web process is stopped with SIGSTOP (no update check)
#  - grows: the update page keeps 100 MB more every 200 ms; the program ends the process once it is
#    past 1024 MB ("grew past 1024 MB"), the widget comes back and ticks, the new process is small and
#    the site is not asked again; SIGTERM ends the program with code 0.
# Screenshots for a person to look at are left in the output folder: watch-<case>-alert.png.
# Usage: web_process_watch.sh <program built for the site> <site address> <site folder> <screenshot folder>
set -uo pipefail
CORVANE=$1
SITE=$2
SITE_DIR=$3
OUT=$4
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"

HOSTPORT=${SITE#http://}
CASE_FILE="$WORK/site-case"
echo pages >"$CASE_FILE"
python3 -u "$(dirname "$0")/hostile_site_server.py" "${HOSTPORT%:*}" "${HOSTPORT##*:}" "$SITE_DIR" "$CASE_FILE" \
  >"$WORK/site.log" 2>&1 &
PIDS+=($!)
wait_line "$WORK/site.log" "Serving HTTP" 60; check "the site serves at $SITE" $?
start_x

RECOVERY='recovery: web process of window'
gone() { ! kill -0 "$1" 2>/dev/null; }
no_alert() { [ -z "$(visible_windows "$ALERT_TITLE")" ]; }
site_asked() { count_lines "$WORK/site.log" "GET /update-check/"; }
# Takes a shot of window $1 into $2 and succeeds when it shows the break page's colour.
break_page_shown() { shot "$1" "$2" && [ "$(count_colour "$2" "$BREAK")" -ge 1000 ]; }
# The resident size (MB) of process $1, or nothing when it has gone.
resident_mb() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null; }

# Starts the program on a fresh home named $1 with the update check on ($2 true) or off and an
# idle threshold of $3 s, and waits until the widget has done its start; sets MAIN and WEB.
start_case() {
  start_widget_case "$1" "$3" "$2"
  wait_for 60 page_started "$MAIN"; check "$1: the widget has done its start" $?
}

# ---- hung ---------------------------------------------------------------------------------------
hang_busy() {
  echo hang >"$CASE_FILE"
  ASKED=$(site_asked)
  start_wiggle
  start_case busy true 3
  # The widget logs the answer; half a second later the update page loops.
  wait_line "$LOG" "\[update\] result: installed v1\.0\.0, latest v1\.0\.0 — up to date" 60
}
hang_stopped() {
  ASKED=$(site_asked)
  start_wiggle
  start_case stopped false 3
  kill -STOP "$WEB"
}
for way in busy stopped; do
  "hang_$way"; check "$way: the web process hangs" $?
  stop_wiggle   # away: a break starts in 3 s, while the web process hangs
  wait_line "$LOG" "\] break window created$" 60; check "$way: the break window is built during the hang" $?
  wait_line "$LOG" "$RECOVERY 'main' stopped answering — reloading its page in 0 s$" 60
  check "$way: the hung process is ended, the widget reloaded as recovered" $?
  grep -qE "web process watch: window '(main|alert)' has had no answer for [0-9.]+ s — ending the web process$" "$LOG"
  check "$way: the silence is logged" $?
  grep -q "$RECOVERY 'alert' stopped answering — starting its page afresh in 0 s$" "$LOG"
  check "$way: the break window gives the same reason" $?
  [ "$(grep -n "break window created\|$RECOVERY" "$LOG" | head -n 1 | grep -c 'break window created')" -eq 1 ]
  check "$way: the break window opened before the end of the hung process" $?
  wait_for 30 gone "$WEB"; check "$way: the hung process has gone" $?
  gone "$WEB" || { kill -9 "$WEB"; kill -CONT "$WEB"; } 2>/dev/null  # not left behind when the check failed
  find_window "$ALERT_TITLE" 60; check "$way: the break window is shown" $?
  ALERT=$WIN
  # The page's fresh start may still be painting it on a loaded machine: the shot is taken again
  # until the break's colour is there.
  wait_for 60 break_page_shown "$ALERT" "$OUT/watch-$way-alert.png"; check "$way: the break window shows its page" $?
  wait_for 60 clock_moves "$ALERT"; check "$way: the break window counts" $?
  wait_for 60 clock_moves "$MAIN"; check "$way: the widget ticks again" $?
  start_wiggle  # back: the break ends, and its window closes itself
  wait_for 60 no_alert; check "$way: the break window closes when the break ends" $?
  [ "$(site_asked)" -eq $((ASKED + $([ "$way" = busy ] && echo 1 || echo 0))) ]
  check "$way: the site was not asked again ($(site_asked) requests in all)" $?
  stop_wiggle
  focus_window "$MAIN"
  xdotool key ctrl+q
  wait_program
  [ "$RC" -eq 0 ]; check "$way: Ctrl+Q quits with exit code 0 (got $RC)" $?
  [ "$(phases)" = "active,break,active" ]; check "$way: rows of corvane.db ($(phases))" $?
done

# ---- grows --------------------------------------------------------------------------------------
echo grow >"$CASE_FILE"
ASKED=$(site_asked)
start_case grows true 600
PEAK=0
watch_size() {
  local mb
  while kill -0 "$WEB" 2>/dev/null; do
    mb=$(resident_mb "$WEB")
    [ -n "$mb" ] && [ "$mb" -gt "$PEAK" ] && PEAK=$mb && echo "$PEAK" >"$WORK/peak"
    sleep 0.2
  done
}
watch_size &
PIDS+=($!)
wait_line "$LOG" "$RECOVERY 'main' grew past 1024 MB — reloading its page in 0 s$" 90
check "grows: the process is ended past its bound, the widget reloaded as recovered" $?
grep -qE "web process watch: the web process holds [0-9]+ MB, past 1024 MB — ending it$" "$LOG"
check "grows: its size is logged" $?
wait_for 30 gone "$WEB"; check "grows: the grown process has gone" $?
gone "$WEB" || kill -9 "$WEB" 2>/dev/null  # not left behind when the check failed
echo "  largest size seen: $(cat "$WORK/peak" 2>/dev/null) MB"
wait_for 60 clock_moves "$MAIN"; check "grows: the widget ticks again" $?
NEW=$(web_pids)
[ -n "$NEW" ] && [ "$(resident_mb "$NEW")" -lt 1024 ]; check "grows: the new web process is small ($(resident_mb "$NEW") MB)" $?
[ "$(site_asked)" -eq $((ASKED + 1)) ]; check "grows: the site was not asked again" $?
stop_program TERM
[ "$RC" -eq 0 ]; check "grows: SIGTERM ends with exit code 0 (got $RC)" $?

ls "$OUT"/watch-*.png
e2e_finish busy/debug.log busy.err stopped/debug.log stopped.err grows/debug.log grows.err site.log
