#!/usr/bin/env bash
# The break window as a user meets it, on the real program under Xvfb with a temporary home whose
# settings file holds a 1 min session and a 5 s idle threshold (pushed by the widget page at start):
#  1. the user is away at start: the first session turns into a break and the break window opens with
#     the break look; input closes it and starts a new session;
#  2. the user keeps working: the session runs out and the break window opens with the overtime look;
#     Tab then Return presses "+10 min", which closes it and keeps it closed;
#  3. the user leaves: the overtime turns into a break; input again starts a new session, no break
#     window is left; Ctrl+Q on the widget quits with exit code 0 and the final row in corvane.db;
#  4. an X server without the screen-saver extension shows the unsupported-system notice.
# A look is recognised by the count of pixels in the phase's accent colour in a screenshot of the
# window. The screenshots are left in the output folder for a person to look at:
# e2e-break-window-break.png, e2e-break-window-overtime.png, e2e-break-window-focus.png (after the
# Tab), e2e-widget-full.png, e2e-widget-view.png and e2e-unsupported.png.
# Usage: break_cycle.sh <path of corvane> <output folder>
set -uo pipefail
CORVANE=$1
OUT=$2
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
rm -f "$OUT"/e2e-*.png

ACTIVE='#3fb6a8'
BREAK='#f0a44b'
OVERTIME='#e5564e'
MAIN_TITLE='^Corvane$'
ALERT_TITLE='^Corvane .* break$'

# Shoots window $1 to $2 until the colour $3 covers at least $5 pixels (default 1000), for at most
# $4 seconds (the page renders its first snapshot shortly after the window appears).
wait_look() {
  local deadline=$((SECONDS + $4))
  while [ $SECONDS -lt $deadline ]; do
    shot "$1" "$2"
    [ "$(count_colour "$2" "$3")" -ge "${5:-1000}" ] 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}
no_alert() { [ -z "$(visible_windows "$ALERT_TITLE")" ]; }
count_lines() { grep -Ec -- "$2" "$1" 2>/dev/null; }
# Waits until file $1 has at least $3 lines matching $2, for at most $4 seconds.
wait_count() {
  local deadline=$((SECONDS + $4))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(count_lines "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.25
  done
  return 1
}

# ---- 1. Away at start: a break with the break look --------------------------------------------------
start_x
fresh_home cycle
xdotool mousemove 1270 790
NAME=cycle start_program --debug "$LOG"
wait_line "$LOG" "logging phases to $DB\$" 30; check "ticker opened the database" $?
find_window "$MAIN_TITLE" 20; check "main window shown" $?
MAIN=$WIN
wait_line "$LOG" "break started — opening break window" 60; check "away at start: break started" $?
find_window "$ALERT_TITLE" 20; check "break window shown" $?
ALERT=$WIN
[ "$(xdotool getwindowname "$ALERT" 2>/dev/null)" = "Corvane — break" ]; check "break window title is 'Corvane — break'" $?
wait_look "$ALERT" "$OUT/e2e-break-window-break.png" "$BREAK" 10; check "break window shows the break look" $?
[ "$(count_colour "$OUT/e2e-break-window-break.png" "$OVERTIME")" -lt 100 ]; check "no overtime colour in the break look" $?

# Back: input closes the break window and starts a new session.
start_wiggle
wait_count "$LOG" "logged phase 'break' \([0-9]+s\)" 1 10; check "return ends the break" $?
wait_for 10 no_alert; check "the break window closed itself on return" $?

# The widget in its two views, during the new session.
sleep 1.5   # the ring glides to its new length over 0.45 s after the phase change
wait_look "$MAIN" "$OUT/e2e-widget-full.png" "$ACTIVE" 10 300; check "widget full view in the active colour" $?
read -r W0 H0 < <(xdotool getwindowgeometry --shell "$MAIN" | awk -F= '/WIDTH|HEIGHT/ {printf "%s ", $2}')
xdotool mousemove --window "$MAIN" 68 16 click 1   # #widget-btn, second button of the title bar
widget_size_changed() {
  local w h
  read -r w h < <(xdotool getwindowgeometry --shell "$MAIN" | awk -F= '/WIDTH|HEIGHT/ {printf "%s ", $2}')
  [ "$w" != "$W0" ] || [ "$h" != "$H0" ]
}
wait_for 10 widget_size_changed; check "widget view button resizes the window (was ${W0}x${H0})" $?
xdotool getwindowgeometry "$MAIN" | grep -q "Geometry: 300x384"; check "widget view is 300x384" $?
sleep 1
wait_look "$MAIN" "$OUT/e2e-widget-view.png" "$ACTIVE" 10 300; check "widget view shot" $?
xdotool mousemove 1270 790

# ---- 2. Working on: overtime and the keyboard's "+10 min" -------------------------------------------
wait_line "$LOG" "overtime — opening break window" 90; check "session ran out: overtime opens the break window" $?
find_window "$ALERT_TITLE" 20; check "break window shown again" $?
ALERT=$WIN
[ "$(xdotool getwindowname "$ALERT" 2>/dev/null)" = "Corvane — break" ]; check "break window title in overtime" $?
wait_look "$ALERT" "$OUT/e2e-break-window-overtime.png" "$OVERTIME" 10; check "break window shows the overtime look" $?
[ "$(count_colour "$OUT/e2e-break-window-overtime.png" "$BREAK")" -lt 100 ]; check "no break colour in the overtime look" $?
stop_wiggle
focus_window "$ALERT"
sleep 0.5
shot "$ALERT" "$WORK/before-tab.png"
xdotool key Tab
sleep 0.7
shot "$ALERT" "$OUT/e2e-break-window-focus.png"
# The box (WxH+X+Y, window coordinates) around every pixel of the button row (y 440-540) that the
# Tab changed. The four buttons are centred in that row, their widths following the font: the
# first one, "+10 min", lies between x 100 and 300.
changed_box() {
  convert "$WORK/before-tab.png" "$OUT/e2e-break-window-focus.png" -crop 840x100+0+440 +repage \
    -compose difference -composite -threshold 3% -trim -format '%wx%h+%[fx:page.x]+%[fx:page.y+440]' info: 2>/dev/null
}
box=$(changed_box)
IFS='x+' read -r bw bh bx by <<<"$box"
[ "${bw:-0}" -gt 20 ] && [ "$bx" -ge 100 ] && [ $((bx + bw)) -le 300 ] && [ "$by" -ge 450 ] && [ $((by + bh)) -le 535 ]
check "one Tab puts the focus on '+10 min' (changed: $box)" $?
[ "$(count_colour_in "$OUT/e2e-break-window-focus.png" "$box" "$OVERTIME")" -gt 30 ]
check "the focused button is ringed in the accent colour" $?
xdotool key Return
start_wiggle
wait_for 10 no_alert; check "keyboard '+10 min' closes the break window" $?
sleep 3
no_alert && [ "$(count_lines "$LOG" "overtime — opening break window")" -eq 1 ]
check "the snooze keeps the break window closed" $?

# ---- 3. Away, back, Ctrl+Q --------------------------------------------------------------------------
stop_wiggle
wait_line "$LOG" "logged phase 'overtime' \([0-9]+s\)" 20; check "going idle turns overtime into a break" $?
no_alert; check "no break window for a break reached from overtime" $?
start_wiggle
wait_count "$LOG" "logged phase 'break' \([0-9]+s\)" 2 10; check "input again ends the break" $?
sleep 2
no_alert; check "no break window in the new session" $?
stop_wiggle
focus_window "$MAIN"
xdotool key ctrl+q
wait_program
[ "$RC" -eq 0 ]; check "Ctrl+Q on the widget quits with exit code 0 (got $RC)" $?
grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$LOG"; check "exit flush of the new session" $?
got=$(phases)
[ "$got" = "active,break,active,overtime,break,active" ]; check "rows of corvane.db ($got)" $?
kill "$XPID" 2>/dev/null

# ---- 4. The unsupported-system notice ----------------------------------------------------------------
start_x -extension MIT-SCREEN-SAVER
fresh_home unsupported
NAME=unsupported start_program --debug "$LOG"
wait_line "$LOG" "unsupported-system window created" 30; check "unsupported window created" $?
find_window "^Corvane .* unsupported system$" 10; check "unsupported window shown" $?
UNS=$WIN
sleep 2
shot "$UNS" "$OUT/e2e-unsupported.png"
[ "$(identify -format '%k' "$OUT/e2e-unsupported.png" 2>/dev/null || echo 0)" -ge 16 ]
check "unsupported notice shot has content" $?
stop_program TERM
[ "$RC" -eq 0 ]; check "exit code 0 (got $RC)" $?

ls "$OUT"/e2e-*.png
e2e_finish cycle/debug.log cycle.err unsupported/debug.log
