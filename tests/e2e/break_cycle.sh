#!/usr/bin/env bash
# The break cycle as a user meets it, on the real program under Xvfb, each run with a temporary home
# whose settings file holds a 1 min session and a 5 s idle threshold (pushed by the widget page at
# start):
#  1. the debug file opens with the start-up lines and names the idle source; the user is away at
#     start: the first session is recorded and turns into a break, and the break window opens with
#     the break look; input closes it and starts a new session; the widget in its two views;
#  2. the user keeps working: the session runs out and the break window opens with the overtime
#     look, asked for once however many ticks it stays open; Tab then Return presses "+10 min",
#     which closes it and keeps it closed;
#  3. the user leaves: the overtime turns into a break without a window; input again starts a new
#     session, no break window is left; Ctrl+Q on the widget quits with exit code 0 and the final row
#     in corvane.db; every row's duration is its end minus its start;
#  4. an X server without the screen-saver extension: the unsupported-system notice, a timer that
#     never moves, and SIGTERM with its exit flush;
#  5. the display server going away during a break: exit code 0 and the break written; the debug
#     file named in a missing folder is reported on standard error and the program runs on.
# The long stretches of ticks (the session's minute, the ticks the open or snoozed window must
# outlast) pass quickly: fast_ticks.so, preloaded, cuts a number of the ticker's one-second sleeps
# that the script gives it to half a millisecond; the idle time, the windows and the database stay real.
# A look is recognised by the count of pixels in the phase's accent colour in a screenshot of the
# window. The screenshots are left in the output folder for a person to look at:
# e2e-break-window-break.png, e2e-break-window-overtime.png, e2e-break-window-focus.png (after the
# Tab), e2e-widget-full.png, e2e-widget-view.png and e2e-unsupported.png.
# Usage: break_cycle.sh <path of corvane> <fast_ticks.so> <output folder>
set -uo pipefail
CORVANE=$1
FAST_TICKS=$2
OUT=$3
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
rm -f "$OUT"/e2e-break-window-*.png "$OUT"/e2e-widget-*.png "$OUT"/e2e-unsupported.png

BUTTON_ROW=840x100+0+440   # the break window's row of buttons (window coordinates)

# Shoots window $1 to $2 until the colour $3 covers at least $5 pixels (default 1000) in two shots in
# a row, with counts within 5 % of each other (the page has drawn its snapshot and any glide of the
# ring or change of its colour is over), for at most $4 seconds. The ticks must be held (held_look):
# each tick moves the ring by more than 5 % early in a one-minute session.
wait_look() {
  local deadline=$((SECONDS + $4)) n prev=-1
  while [ $SECONDS -lt $deadline ]; do
    shot "$1" "$2"
    n=$(count_colour "$2" "$3")
    if [ "${n:-0}" -ge "${5:-1000}" ] 2>/dev/null; then
      [ $(((n - prev) * 20)) -le "$n" ] && [ $(((prev - n) * 20)) -le "$n" ] && return 0
      prev=$n
    else
      prev=-1
    fi
    sleep 0.2
  done
  return 1
}
no_alert() { [ -z "$(visible_windows "$ALERT_TITLE")" ]; }

# wait_look with the ticks held meanwhile; HELD counts the seconds they were held, in which the
# timer did not move.
HELD=0
held_look() {
  local start=$SECONDS status=1
  hold_ticks && wait_look "$@" && status=0
  release_ticks
  HELD=$((HELD + SECONDS - start))
  return $status
}

REQUESTS="opening break window"   # the ticker's two lines that ask for the break window

# ---- 1. Start-up lines; away at start: a break with the break look -----------------------------------
start_x
fresh_home cycle
xdotool mousemove 1270 790   # out of the way; the user is away from here on
NAME=cycle start_program_fast --debug "$LOG"
wait_line "$LOG" "logging phases to $DB\$" 60; check "ticker opened the database" $?
head -n 4 "$LOG" | sed 's/^\[[^]]*\] \[corvane\] //' >"$WORK/head.txt"
{ sed -n 1p "$WORK/head.txt" | grep -qx -- "debug logging enabled -> $LOG" &&
  sed -n 2p "$WORK/head.txt" | grep -q -- "^environment: corvane v1.0.0 | os=linux arch=.* | autostarted=false$" &&
  sed -n 3p "$WORK/head.txt" | grep -q -- "^environment: os-detail=.* (type=.*, edition=.*, bitness=.*)$" &&
  sed -n 4p "$WORK/head.txt" | grep -q -- "^environment: linux-session=x11 desktop=.* processors=[0-9]*$"; }
check "start-up lines open the debug file" $?
grep -q "idle source: XScreenSaverQueryInfo" "$LOG"; check "idle source named" $?
find_window "$MAIN_TITLE" 60; check "main window shown" $?
MAIN=$WIN
wait_line "$LOG" "logged phase 'active' \([0-9]+s\)" 60; check "away at start: the first session is recorded" $?
wait_line "$LOG" "break started — opening break window" 30; check "away at start: break started" $?
wait_line "$LOG" "\] break window created$" 60; check "break window created" $?
find_window "$ALERT_TITLE" 60; check "break window shown, found by its title" $?
ALERT=$WIN
[ "$(xdotool getwindowname "$ALERT" 2>/dev/null)" = "Corvane — break" ]; check "break window title is 'Corvane — break'" $?
held_look "$ALERT" "$OUT/e2e-break-window-break.png" "$BREAK" 60; check "break window shows the break look" $?
[ "$(count_colour "$OUT/e2e-break-window-break.png" "$OVERTIME")" -lt 100 ]; check "no overtime colour in the break look" $?

# Back: input closes the break window and starts a new session.
start_wiggle
wait_count "$LOG" "logged phase 'break' \([0-9]+s\)" 1 30; check "return ends the break" $?
SESSION_START=$SECONDS
wait_for 30 no_alert; check "the break window closed itself on return" $?

# The widget in its two views, during the new session (the ring glides to its new length and colour
# after the phase change and after a resize; wait_look waits until it has).
HELD=0
held_look "$MAIN" "$OUT/e2e-widget-full.png" "$ACTIVE" 60 300; check "widget full view in the active colour" $?
read -r W0 H0 < <(xdotool getwindowgeometry --shell "$MAIN" | awk -F= '/WIDTH|HEIGHT/ {printf "%s ", $2}')
xdotool mousemove --window "$MAIN" 68 16 click 1   # #widget-btn, second button of the title bar
widget_size_changed() {
  local w h
  read -r w h < <(xdotool getwindowgeometry --shell "$MAIN" | awk -F= '/WIDTH|HEIGHT/ {printf "%s ", $2}')
  [ "$w" != "$W0" ] || [ "$h" != "$H0" ]
}
wait_for 60 widget_size_changed; check "widget view button resizes the window (was ${W0}x${H0})" $?
xdotool getwindowgeometry "$MAIN" | grep -q "Geometry: 300x384"; check "widget view is 300x384" $?
held_look "$MAIN" "$OUT/e2e-widget-view.png" "$ACTIVE" 60 300; check "widget view shot" $?
xdotool mousemove 1270 790

# ---- 2. Working on: overtime and the keyboard's "+10 min" -------------------------------------------
# All but the session's last three ticks pass quickly. The request for the break window then comes
# at a tick of real length: the window is built between two ticks, as it is for a user. (The seconds
# since the session began, less those with the ticks held, are at least the ticks it has had.)
left=$((60 - (SECONDS - SESSION_START - HELD + 1) - 3))
if [ "$left" -gt 0 ]; then fast_ticks "$left"; check "the session's first $left ticks pass quickly" $?; fi
wait_line "$LOG" "overtime — opening break window" 90; check "session ran out: overtime opens the break window" $?
find_window "$ALERT_TITLE" 60; check "break window shown again" $?
ALERT=$WIN
[ "$(count_lines "$LOG" "\] break window created$")" -ge 2 ]; check "break window created again" $?
[ "$(xdotool getwindowname "$ALERT" 2>/dev/null)" = "Corvane — break" ]; check "break window title in overtime" $?
held_look "$ALERT" "$OUT/e2e-break-window-overtime.png" "$OVERTIME" 60; check "break window shows the overtime look" $?
[ "$(count_colour "$OUT/e2e-break-window-overtime.png" "$BREAK")" -lt 100 ]; check "no break colour in the overtime look" $?
fast_ticks 200; check "200 ticks of overtime pass" $?
[ "$(count_lines "$LOG" "overtime — $REQUESTS")" -eq 1 ]; check "no second request while the window exists" $?

stop_wiggle
focus_window "$ALERT"
wait_still "$ALERT" "$WORK/before-tab.png" 60 "$BUTTON_ROW"; check "break window settled before the Tab" $?
xdotool key Tab
# The box (WxH+X+Y, window coordinates) around every pixel of the button row (y 440-540) that the
# Tab changed. The four buttons are centred in that row, their widths following the font: the
# first one, "+10 min", lies between x 100 and 300.
changed_box() {
  convert "$WORK/before-tab.png" "$OUT/e2e-break-window-focus.png" -crop "$BUTTON_ROW" +repage \
    -compose difference -composite -threshold 3% -trim -format '%wx%h+%[fx:page.x]+%[fx:page.y+440]' info: 2>/dev/null
}
tab_drawn() { shot "$ALERT" "$OUT/e2e-break-window-focus.png" && [ "$(changed_pixels "$WORK/before-tab.png" "$OUT/e2e-break-window-focus.png" "$BUTTON_ROW")" -gt 0 ]; }
wait_for 60 tab_drawn && wait_still "$ALERT" "$OUT/e2e-break-window-focus.png" 60 "$BUTTON_ROW"
box=$(changed_box)
IFS='x+' read -r bw bh bx by <<<"$box"
[ "${bw:-0}" -gt 20 ] && [ "$bx" -ge 100 ] && [ $((bx + bw)) -le 300 ] && [ "$by" -ge 450 ] && [ $((by + bh)) -le 535 ]
check "one Tab puts the focus on '+10 min' (changed: $box)" $?
[ "$(count_colour_in "$OUT/e2e-break-window-focus.png" "$box" "$OVERTIME")" -gt 30 ]
check "the focused button is ringed in the accent colour" $?
xdotool key Return
start_wiggle
wait_for 30 no_alert; check "keyboard '+10 min' closes the break window" $?
fast_ticks 200; check "200 ticks of snoozed overtime pass" $?
no_alert && [ "$(count_lines "$LOG" "overtime — $REQUESTS")" -eq 1 ]
check "the snooze keeps the break window closed" $?

# ---- 3. Away, back, Ctrl+Q --------------------------------------------------------------------------
stop_wiggle
wait_line "$LOG" "logged phase 'overtime' \([0-9]+s\)" 60; check "going idle turns overtime into a break" $?
fast_ticks 100; check "100 ticks of the break pass" $?
no_alert && [ "$(count_lines "$LOG" "$REQUESTS")" -eq 2 ]; check "no break window for a break reached from overtime" $?
start_wiggle
wait_count "$LOG" "logged phase 'break' \([0-9]+s\)" 2 30; check "input again ends the break" $?
fast_ticks 20; check "20 ticks of the new session pass" $?
no_alert && [ "$(count_lines "$LOG" "$REQUESTS")" -eq 2 ]; check "no break window in the new session" $?
stop_wiggle
focus_window "$MAIN"
xdotool key ctrl+q
wait_program
[ "$RC" -eq 0 ]; check "Ctrl+Q on the widget quits with exit code 0 (got $RC)" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the new session" $?
got=$(phases)
[ "$got" = "active,break,active,overtime,break,active" ]; check "rows of corvane.db ($got)" $?
sqlite3 "$DB" "SELECT count(*) FROM phases WHERE duration != ended - started;" | grep -qx 0
check "row durations are ended minus started" $?
kill "$XPID" 2>/dev/null

# ---- 4. No screen-saver extension: the unsupported-system notice -------------------------------------
start_x -extension MIT-SCREEN-SAVER
fresh_home unsupported
NAME=unsupported start_program_fast --debug "$LOG"
wait_line "$LOG" "no working idle source — showing the unsupported-system notice and halting the timer" 30
check "missing idle source reported" $?
wait_line "$LOG" "unsupported-system window created" 30; check "unsupported window created" $?
find_window "^Corvane .* unsupported system$" 60; check "unsupported window shown, found by its title" $?
UNS=$WIN
notice_drawn() {
  shot "$UNS" "$OUT/e2e-unsupported.png" && [ "$(identify -format '%k' "$OUT/e2e-unsupported.png" 2>/dev/null || echo 0)" -ge 16 ]
}
wait_for 60 notice_drawn; check "unsupported notice shot has content" $?
# A halted timer takes no tick: a budget of fast ticks stays unspent, where a running one would
# spend it at once.
! fast_ticks 70 3; check "the timer never moves: no tick in 3 s" $?
! grep -q "logged phase" "$LOG"; check "no phase logged" $?
stop_program TERM
[ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
grep -q "session end: SIGTERM — exiting" "$LOG"; check "session end logged" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush wrote the active phase" $?
[ "$(phases)" = "active" ]; check "one active row" $?
kill "$XPID" 2>/dev/null

# ---- 5. The display goes away during a break; the debug file cannot be opened -----------------------
start_x
fresh_home displayloss
NAME=loss start_program_fast --debug "$WORK/missing/folder/debug.log"
wait_line "$WORK/loss.err" "logging phases to " 30; check "runs without its debug file" $?
grep -q -- "--debug: could not open log file '$WORK/missing/folder/debug.log': No such file or directory" "$WORK/loss.err"
check "debug file failure on standard error" $?
[ ! -e "$WORK/missing" ]; check "nothing created for the debug file" $?
wait_line "$WORK/loss.err" "logged phase 'active' \([0-9]+s\)" 60; check "away at start: a break" $?
wait_past_second_of "$WORK/loss.err" "logged phase 'active'"
# The display goes away while the ticker sleeps (its ticks held): a tick that came first would read
# no idle time from the dead server, count the user as present and end the break before the loss of
# the display is seen.
hold_ticks; check "the ticks are held" $?
kill "$XPID"
wait_program
[ "$RC" -eq 0 ]; check "display loss ends with exit code 0 (got $RC)" $?
grep -q "session end: display connection lost — exiting" "$WORK/loss.err"; check "display loss logged" $?
grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$WORK/loss.err"; check "exit flush after display loss wrote the break" $?

ls "$OUT"/e2e-break-window-*.png "$OUT"/e2e-widget-*.png "$OUT"/e2e-unsupported.png
e2e_finish cycle/debug.log cycle.err unsupported/debug.log loss.err
