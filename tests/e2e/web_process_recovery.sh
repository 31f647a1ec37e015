#!/usr/bin/env bash
# The pages come back when their web process dies, on the real program under Xvfb with a temporary
# home (a 1 min session, a 5 s idle threshold). The program runs one web process for all its
# windows, and the test kills it with SIGKILL, as a crash or the kernel's out-of-memory killer would:
#  0. killed the moment it appears, before the widget's page has run its start: the page is loaded
#     for a full start again, which gives the core the stored settings (a 5 s idle threshold, where
#     the core's own is 3 min: a break comes after 5 s away);
#  1. away at start, then back: a recorded session and break give today's totals; the widget is
#     killed in the full view: the program logs the reload, the page comes back alive with the same
#     totals, and the running session goes on (it runs out when its own minute is over, not a minute
#     after the reload);
#  2. the break window, open with the overtime look, is killed with the widget: both come back
#     alive (the break window's page, which never says that its start is done, with a full start),
#     the break window is not built again; killed again at once, each waits longer before its
#     next reload, and no web process runs during the wait; the recovered break window's "+10 min"
#     snoozes and closes it;
#  3. the widget is killed in the widget view: it comes back in the widget view, and the restore
#     button brings back the full size it had before;
#  4. Ctrl+Q quits with exit code 0, and corvane.db holds the phases of the run and no other.
# The session's long stretches pass quickly: fast_ticks.so, preloaded, cuts a number of the ticker's
# one-second sleeps that the script gives it to half a millisecond. Screenshots for a person to look
# at are left in the output folder: recovered-full.png, recovered-alert.png, recovered-widget.png.
# Usage: web_process_recovery.sh <path of corvane> <fast_ticks.so> <output folder>
set -uo pipefail
CORVANE=$1
FAST_TICKS=$2
OUT=$3
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
rm -f "$OUT"/recovered-*.png

STATS_BOX=390x170+35+380    # the "Today" panel of the full view, without the idle counter
TITLE_BOX=300x34+0+0        # the title bar of the widget view
RELOADED='recovery: web process of window'

no_web_process() { [ -z "$(web_process)" ]; }
no_alert() { [ -z "$(visible_windows "$ALERT_TITLE")" ]; }

# Kills the program's web process; sets KILLED to its id.
kill_web_process() {
  KILLED=$(web_process)
  [ -n "$KILLED" ] && kill -9 "$KILLED"
}
# Succeeds once a web process other than KILLED runs.
new_web_process() { local p; p=$(web_process); [ -n "$p" ] && [ "$p" != "$KILLED" ]; }

# The pause (seconds) in the last reload line of window $1, or -1 when there is none.
last_pause() {
  local p
  p=$(grep -F -- "$RELOADED '$1' " "$LOG" | tail -n 1 | sed -n 's/.* — [a-z ]* its page[a-z ]* in \([0-9]*\) s$/\1/p')
  echo "${p:--1}"
}

# Succeeds when the log holds at least $2 reload lines of window $1.
reloads_logged() { [ "$(count_lines -F "$LOG" "$RELOADED '$1' ")" -ge "$2" ]; }

# Succeeds when three shots of window $1 a second apart each differ from the one before: the page
# draws every tick, where a dead one keeps its last frame.
ticking() {
  local i
  shot "$1" "$WORK/tick0.png" || return 1
  for i in 1 2; do
    sleep 1.1
    shot "$1" "$WORK/tick$i.png" || return 1
    [ "$(changed_pixels "$WORK/tick$((i - 1)).png" "$WORK/tick$i.png")" != 0 ] || return 1
  done
}
# Succeeds when window $1 now shows the box $3 as the PNG $2 does.
same_box() {
  shot "$1" "$WORK/now.png" && [ "$(changed_pixels "$2" "$WORK/now.png" "$3")" = 0 ]
}

# A screen wide enough for the break window (centred) beside the widget (at the top left), so that
# each can be shot while both are open.
XVFB_SCREEN=1920x1080 start_x

# ---- 0. Killed during the widget's first load ---------------------------------------------------
# The page's start needs the program at each step (its files, its commands), so the program is
# stopped the moment its web process appears: the page stands still before its start. The web process
# is killed once it waits for the program (its CPU time stands still): by then it has told the
# program its process id, without which the engine's UI process aborts when a web process dies.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
cpu_still() { local a b; a=$(cpu_ticks "$1"); sleep 0.5; b=$(cpu_ticks "$1"); [ -n "$a" ] && [ "$a" = "$b" ]; }
first_sight() { local deadline=$((SECONDS + 60)); while [ $SECONDS -lt $deadline ]; do web_process && return; sleep 0.01; done; }
xdotool mousemove 1910 1070   # away from here on
fresh_home firstload
NAME=firstload start_program --debug "$LOG"
FIRST=$(first_sight)
[ -n "$FIRST" ] && kill -STOP "$CPID"; check "first load: the program is stopped as its web process appears" $?
wait_for 60 cpu_still "$FIRST"; check "first load: the web process waits for the program" $?
kill -9 "$FIRST"; kill -CONT "$CPID"
wait_line "$LOG" "$RELOADED 'main' crashed — starting its page afresh in 0 s$" 60
check "first load: the page had not started, so it is loaded for a full start" $?
wait_line "$LOG" "break started — opening break window$" 60; check "first load: the stored 5 s idle threshold gives a break" $?
find_window "$ALERT_TITLE" 60; check "first load: the break window opens" $?
stop_program TERM
[ "$RC" -eq 0 ]; check "first load: SIGTERM ends with exit code 0 (got $RC)" $?

fresh_home recovery
NAME=recovery start_program_fast --debug "$LOG"
wait_line "$LOG" "logging phases to " 30; check "program started" $?
find_window "$MAIN_TITLE" 60; check "main window shown" $?
MAIN=$WIN

# ---- 1. The widget in the full view, during a session ---------------------------------------------
wait_line "$LOG" "\] break window created$" 40; check "away at start: the break window opens" $?
start_wiggle
wait_count "$LOG" "logged phase 'break' \([0-9]+s\)" 1 60; check "back: the break ends, a session starts" $?
wait_for 60 no_alert; check "the break window closed itself" $?
SESSION_ROWS=$(phases)
[ "$SESSION_ROWS" = "active,break" ]; check "two rows before the kills ($SESSION_ROWS)" $?
wait_still "$MAIN" "$WORK/stats-before.png" 60 "$STATS_BOX"; check "today's totals drawn" $?
fast_ticks 30; check "30 ticks of the session pass" $?

kill_web_process; check "the web process is killed" $?
wait_line "$LOG" "$RELOADED 'main' crashed — reloading its page in 0 s$" 60
check "the first end is logged, with no pause" $?
wait_for 60 ticking "$MAIN"; check "the widget draws ticks again" $?
wait_for 60 same_box "$MAIN" "$WORK/stats-before.png" "$STATS_BOX"; check "today's totals are shown as before" $?
cp "$WORK/now.png" "$OUT/recovered-full.png"
# 30 + 32 ticks overrun the session's 60 only when the reloaded page did not start it afresh.
fast_ticks 32; check "32 more ticks of the session pass" $?
wait_line "$LOG" "overtime — opening break window" 20; check "the session runs out on time: not restarted" $?

# ---- 2. The break window and the widget, killed twice ------------------------------------------------
find_window "$ALERT_TITLE" 60; check "the break window opens in overtime" $?
ALERT=$WIN
echo "widget at $(geometry "$MAIN"), break window at $(geometry "$ALERT")"
wait_for 60 ticking "$ALERT"; check "the break window counts" $?
kill_web_process
wait_line "$LOG" "$RELOADED 'alert' crashed — starting its page afresh in 0 s$" 60; check "the break window's end is logged" $?
wait_for 60 reloads_logged main 2; check "the widget's end is logged" $?
wait_for 60 new_web_process; check "a new web process starts" $?
wait_for 60 ticking "$ALERT"; check "the break window draws ticks again" $?
wait_for 60 ticking "$MAIN"; check "the widget draws ticks again" $?
MAIN_PAUSE=$(last_pause main)
[ "$(count_lines "$LOG" "\] break window created$")" -eq 2 ]; check "the break window is reloaded, not built again" $?

kill_web_process
KILLED_AT=$(date +%s%N)
wait_for 60 no_web_process
wait_for 60 reloads_logged alert 2 && wait_for 20 reloads_logged main 3; check "the second end is logged" $?
wait_for 60 new_web_process
GAP_MS=$((($(date +%s%N) - KILLED_AT) / 1000000))
[ "$GAP_MS" -ge 900 ]; check "killed again at once: no new web process for a second (${GAP_MS} ms)" $?
ALERT_PAUSE=$(last_pause alert)
NEW_MAIN_PAUSE=$(last_pause main)
[ "$ALERT_PAUSE" -ge 1 ]; check "the break window waits longer after a quick end (${ALERT_PAUSE} s)" $?
[ "$NEW_MAIN_PAUSE" -gt "$MAIN_PAUSE" ]; check "the widget waits longer each time (${MAIN_PAUSE} s, then ${NEW_MAIN_PAUSE} s)" $?
wait_for 60 ticking "$ALERT"; check "the break window comes back again" $?
wait_for 60 ticking "$MAIN"; check "the widget comes back again" $?
shot "$ALERT" "$OUT/recovered-alert.png"
[ "$(count_colour "$OUT/recovered-alert.png" "$OVERTIME")" -ge 1000 ]; check "the break window shows the overtime look" $?
[ "$(phases)" = "active,break,active" ]; check "rows unchanged by the reloads ($(phases))" $?

stop_wiggle
focus_window "$ALERT"
xdotool key Tab Return   # "+10 min", the first button
start_wiggle
wait_for 60 no_alert; check "the recovered break window's '+10 min' closes it" $?

# ---- 3. The widget view ---------------------------------------------------------------------------------
read -r W0 H0 < <(xdotool getwindowgeometry --shell "$MAIN" | awk -F= '/WIDTH|HEIGHT/ {printf "%s ", $2}')
xdotool mousemove --window "$MAIN" 68 16 click 1   # #widget-btn
in_widget_view() { xdotool getwindowgeometry "$MAIN" | grep -q "Geometry: 300x384"; }
wait_for 60 in_widget_view; check "the widget view button works after the reloads" $?
wait_still "$MAIN" "$WORK/title-before.png" 60 "$TITLE_BOX"; check "widget view drawn" $?
kill_web_process
wait_for 60 reloads_logged main 4; check "the widget's fourth end is logged" $?
wait_for 40 ticking "$MAIN"; check "the widget draws ticks again" $?
wait_for 60 same_box "$MAIN" "$WORK/title-before.png" "$TITLE_BOX"; check "it comes back in the widget view" $?
cp "$WORK/now.png" "$OUT/recovered-widget.png"
in_widget_view; check "the window keeps the widget size" $?
xdotool mousemove --window "$MAIN" 268 17 click 1   # #restore-btn
back_to_full() { xdotool getwindowgeometry "$MAIN" | grep -q "Geometry: ${W0}x${H0}"; }
wait_for 60 back_to_full; check "the restore button brings back ${W0}x${H0}" $?

# ---- 4. Ctrl+Q ----------------------------------------------------------------------------------------
stop_wiggle
focus_window "$MAIN"
xdotool key ctrl+q
wait_program
[ "$RC" -eq 0 ]; check "Ctrl+Q after the reloads quits with exit code 0 (got $RC)" $?
got=$(phases)
[ "$got" = "active,break,active,overtime" ]; check "rows of corvane.db ($got)" $?

ls "$OUT"/recovered-*.png
e2e_finish firstload/debug.log firstload.err recovery/debug.log recovery.err
