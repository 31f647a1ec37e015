#!/usr/bin/env bash
# The widget as a desktop window, on the real program under Xvfb with a window manager (openbox) and
# temporary homes, checked through xprop, xwininfo and screenshots:
#  1. pinned (settings "alwaysOnTop"), moved, hidden by its close button and shown again by a
#     relaunch: same place, still _NET_WM_STATE_ABOVE, the close button not left in its hover red;
#     into the widget view and out again: the same;
#  2. the title bar: a double click maximises; the widget view from there is a small window, and
#     going back maximises the window again; a second double click restores 460x600; a quick tap
#     (press and release with no delay, as a touchpad sends) leaves the window where it is while the
#     pointer moves on; a drag moves it with the pointer;
#  3. a selection in the timer's readout survives the next ticks;
#  4. the settings dialog: it opens with the focus inside and keeps it there (Tab walks only its own
#     controls: nothing behind the backdrop shows a focus ring or a tooltip); "12abc" and "2 min"
#     typed into its fields are saved as 12 and 120 s; its unticked boxes are dark, and the focused
#     box is ringed in the accent colour; the context menu of a field is dark, as the pages are;
#  5. "Start in background" with the pin on: the window starts hidden, and a relaunch shows it on top.
# Screenshots for a person to look at are left in the output folder: wm-relaunched.png,
# wm-widget-view.png, wm-left-widget-view.png, wm-maximised.png, wm-widget-view-from-maximised.png,
# wm-back-maximised.png, wm-selection.png, wm-settings.png, wm-settings-focus.png,
# wm-context-menu.png and wm-background-relaunched.png.
# The ticks are held (fast_ticks.so, preloaded) wherever a screenshot must stand still, so that the
# clock does not change it; they run for the selection's check.
# Usage: desktop_window.sh <path of corvane> <fast_ticks.so> <output folder>
set -uo pipefail
CORVANE=$1
FAST_TICKS=$2
OUT=$3
HERE=$(dirname "$0")
. "$HERE/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
rm -f "$OUT"/wm-*.png
ACCENT='#3fb6a8'
export XDG_SESSION_ID=e2e-desktop

at() { [ "$(geometry "$MAIN")" = "$1" ]; }
# Waits at most $2 seconds (0: looks once) for the main window's geometry $1, then reports check
# $3 with the geometry found.
check_at() {
  if [ "$2" = 0 ]; then at "$1"; else wait_for "$2" at "$1"; fi
  local status=$?
  check "$3 ($(geometry "$MAIN"))" "$status"
}
# A second launch: hands over to the running instance (which shows its window) and exits.
relaunch() {
  timeout 60 "$CORVANE" >"$WORK/relaunch.out" 2>&1
  wait_for 30 main_visible
}
CLOSE_BOX=32x26+412+4   # #close-btn in a 460 px wide window
# Shoots the main window to $1 and succeeds when the shot shows the page (its ring's track) with no
# hover red on the close button. Polled: a page shown again may take a moment to paint afresh.
close_at_rest() {
  shot "$MAIN" "$1"
  page_shown "$1" && [ "$(count_colour_in "$1" "$CLOSE_BOX" "$OVERTIME")" -lt 20 ]
}

# The settings of every run: the pin on, and an idle threshold of an hour, so that no break (and no
# break window over the widget) comes while the test leaves the input alone.
settings() {
  printf '{"activeMin": 45, "idleSecs": 3600, "alwaysOnTop": true, "telemetryEnabled": false,
    "autostartInitialized": true, "autostartMarkerSynced": true%s}\n' "$1"
}

# ---- 1. Pinned, hidden and shown, widget view ------------------------------------------------------
start_x
start_wm; check "window manager running" $?
fresh_home pinned "$(settings "")"
: >"$WORK/hold-ticks"
NAME=pinned start_program_fast --debug "$LOG"
find_window "$MAIN_TITLE" 60; check "main window shown" $?
MAIN=$WIN
wait_for 120 page_started "$MAIN"; check "the page has done its start (its buttons answer)" $?
wait_for 30 wm_state_has "$MAIN" ABOVE; check "pin from the settings puts the window on top" $?
xdotool windowmove "$MAIN" 700 150
check_at "700,150 460x600" 30 "window moved to 700,150"
sleep 1

xdotool mousemove --window "$MAIN" 428 16 click 1   # #close-btn
wait_for 30 main_hidden; check "close button hides the window" $?
xdotool mousemove 5 5
relaunch; check "a relaunch shows it again" $?
check_at "700,150 460x600" 30 "shown where it was"
wait_for 30 wm_state_has "$MAIN" ABOVE; check "still on top after hide and show" $?
wait_for 30 close_at_rest "$OUT/wm-relaunched.png"; check "close button not left red once the pointer is gone" $?

xdotool mousemove --window "$MAIN" 68 16 click 1    # #widget-btn
check_at "700,150 300x384" 30 "widget view: 300x384 in place"
wm_state_has "$MAIN" ABOVE; check "widget view on top" $?
wait_still "$MAIN" "$OUT/wm-widget-view.png" 30
xdotool mousemove --window "$MAIN" 268 16 click 1   # #restore-btn, where the full view's close button first lands
check_at "700,150 460x600" 30 "left the widget view in place"
wait_for 30 wm_state_has "$MAIN" ABOVE; check "on top after leaving the widget view" $?
wait_for 30 close_at_rest "$OUT/wm-left-widget-view.png"; check "close button not red after leaving the widget view" $?

# ---- 2. The title bar: double click, tap, drag -----------------------------------------------------
xdotool mousemove --window "$MAIN" 200 16 click --repeat 2 --delay 60 1
wait_for 30 wm_state_has "$MAIN" MAXIMIZED_VERT MAXIMIZED_HORZ; check "double click on the title bar maximises" $?
check_at "0,0 1280x800" 30 "maximised to the screen"
wait_still "$MAIN" "$OUT/wm-maximised.png" 30
not_maximised() { ! wm_state_has "$MAIN" MAXIMIZED_VERT && ! wm_state_has "$MAIN" MAXIMIZED_HORZ; }
# Maximised, into the widget view and back: maximised again, over its normal size.
xdotool mousemove --window "$MAIN" 68 16 click 1    # #widget-btn
check_at "700,150 300x384" 30 "widget view from maximised: 300x384 where the window was"
not_maximised; check "the widget view is not maximised" $?
wait_still "$MAIN" "$OUT/wm-widget-view-from-maximised.png" 30
xdotool mousemove --window "$MAIN" 268 16 click 1   # #restore-btn
wait_for 30 wm_state_has "$MAIN" MAXIMIZED_VERT MAXIMIZED_HORZ; check "back from the widget view maximised again" $?
check_at "0,0 1280x800" 30 "back to the whole screen"
wait_still "$MAIN" "$OUT/wm-back-maximised.png" 30
xdotool mousemove --window "$MAIN" 200 16 click --repeat 2 --delay 60 1
wait_for 30 not_maximised; check "a second double click restores" $?
check_at "700,150 460x600" 30 "restored in place"
sleep 0.5

xdotool mousemove --window "$MAIN" 200 16 mousedown 1 mouseup 1
for p in "300 500" "900 600" "1000 300"; do xdotool mousemove $p; sleep 0.4; done
check_at "700,150 460x600" 0 "a quick tap leaves the window in place"
xdotool click 1   # ends a move that a tap might have left running
sleep 0.3

moved_right() { [ "$(geometry "$MAIN" | cut -d, -f1)" -ge 780 ]; }
xdotool mousemove 900 166 mousedown 1
for i in $(seq 1 10); do xdotool mousemove $((900 + i * 10)) $((166 + i * 5)); sleep 0.05; done
# The window manager takes the move over asynchronously: keep nudging the pointer at its end
# point until the window has followed, for at most 5 s.
nudged_right() { xdotool mousemove 1001 216; sleep 0.1; xdotool mousemove 1000 216; sleep 0.1; moved_right; }
moved_right || wait_for 30 nudged_right
xdotool mouseup 1
read -r x y < <(geometry "$MAIN" | cut -d' ' -f1 | tr , ' ')
[ "$x" -ge 780 ] && [ "$x" -le 800 ] && [ "$y" -ge 190 ] && [ "$y" -le 200 ]
check "a drag on the title bar moves the window with the pointer (now at $x,$y)" $?
xdotool windowmove "$MAIN" 700 150
wait_for 30 at "700,150 460x600"

# ---- 3. A selection in the readout survives the ticks ----------------------------------------------
PHASE_BOX=160x30+150+157   # the phase name "Active" above the clock
xdotool mousemove 5 5
wait_still "$MAIN" "$WORK/plain.png" 30
release_ticks
xdotool mousemove --window "$MAIN" 230 172 click --repeat 2 --delay 60 1
xdotool mousemove 5 5
# Succeeds when the shot $1 differs from the plain one in the phase name: it is selected.
phase_selected() { [ "$(changed_pixels "$WORK/plain.png" "$1" "$PHASE_BOX")" -gt 100 ]; }
selection_drawn() { shot "$MAIN" "$WORK/selected.png" && phase_selected "$WORK/selected.png"; }
wait_for 30 selection_drawn
sleep 2.5
shot "$MAIN" "$OUT/wm-selection.png"
phase_selected "$WORK/selected.png"; check "double click selects the phase name" $?
phase_selected "$OUT/wm-selection.png"
check "the selection is still there after two ticks" $?
xdotool mousemove --window "$MAIN" 230 560 click 1   # a click elsewhere drops it
xdotool mousemove 5 5
hold_ticks; check "the ticks are held again" $?

# ---- 4. The settings dialog ------------------------------------------------------------------------
xdotool mousemove --window "$MAIN" 32 16 click 1    # #settings-btn
xdotool mousemove 5 5
wait_still "$MAIN" "$OUT/wm-settings.png" 30
TITLE_STRIP=460x34+0+0
for i in $(seq 1 11); do
  xdotool key Tab
  sleep 0.25
  shot "$MAIN" "$WORK/tab-$i.png"
done
strays=0
for i in $(seq 1 11); do
  [ "$(changed_pixels "$OUT/wm-settings.png" "$WORK/tab-$i.png" "$TITLE_STRIP")" -eq 0 ] || strays=$((strays + 1))
done
[ "$strays" -eq 0 ]; check "Tab never marks anything behind the dialog ($strays of 11 presses did)" $?
# Eleven presses walk the dialog's eleven stops once round, back to the session length.
xdotool key ctrl+a type --delay 40 "12abc"
xdotool key Tab Tab ctrl+a
xdotool type --delay 40 "2 min"
xdotool key Tab    # onto "Start on boot"
# The dialog's three unticked boxes (at x 75, y 318, 354 and 390): none is a light square, and the
# focused one is ringed in the accent colour.
FIRST_BOX=40x40+63+305
ringed() { [ "$(count_colour_in "$1" "$FIRST_BOX" "$ACCENT")" -gt 20 ]; }
focus_drawn() { shot "$MAIN" "$OUT/wm-settings-focus.png" && ringed "$OUT/wm-settings-focus.png"; }
wait_for 30 focus_drawn
BOXES_AREA=24x100+71+312
light=$(convert "$OUT/wm-settings.png" -crop "$BOXES_AREA" +repage -colorspace Gray -threshold 70% \
  -format '%[fx:round(mean*w*h)]' info:)
[ "$light" -lt 10 ]; check "unticked boxes are dark ($light light pixels where they are)" $?
ringed "$OUT/wm-settings-focus.png" && [ "$(count_colour_in "$OUT/wm-settings.png" "$FIRST_BOX" "$ACCENT")" -eq 0 ]
check "the focused box is ringed in the accent colour" $?
# The engine's context menu over a field follows the pages' dark scheme: shown (the screen under
# the pointer changes) and dark (few light pixels, its text only). The menu opens at the pointer.
MENU_BOX=200x120+860+440   # below and right of the pointer at the session field (847,427)
shot root "$WORK/before-menu.png"
xdotool mousemove --window "$MAIN" 147 277 click 3
menu_shown() { shot root "$OUT/wm-context-menu.png" && [ "$(changed_pixels "$WORK/before-menu.png" "$OUT/wm-context-menu.png" "$MENU_BOX")" -gt 5000 ]; }
wait_for 5 menu_shown; check "a right click on a field opens the context menu" $?
light=$(convert "$OUT/wm-context-menu.png" -crop "$MENU_BOX" +repage -colorspace Gray -threshold 70% \
  -format '%[fx:round(mean*w*h)]' info:)
[ "$light" -lt 4800 ]; check "the context menu is dark ($light of 24000 pixels light)" $?
xdotool key Escape   # closes the menu
menu_gone() { shot root "$WORK/menu-gone.png" && [ "$(changed_pixels "$WORK/before-menu.png" "$WORK/menu-gone.png" "$MENU_BOX")" -lt 5000 ]; }
wait_for 5 menu_gone
xdotool key Escape
wait_for 30 settings_hold '{"activeMin": 12, "idleSecs": 120}'
status=$?
check "typed '12abc' and '2 min' are saved as 12 min and 120 s ($(tr -d ' \n' <"$SETTINGS"))" "$status"
stop_program TERM
[ "$RC" -eq 0 ]; check "ends with exit code 0 (got $RC)" $?

# ---- 5. Start in background, then a relaunch ------------------------------------------------------
fresh_home background "$(settings ', "startInBackground": true')"
: >"$WORK/hold-ticks"   # held from the start, for the still shot at the end
NAME=background start_program_fast --debug "$LOG"
wait_line "$LOG" "start-in-background: on" 60; check "starts in the background" $?
wait_for 30 main_hidden; check "window hidden at start" $?
relaunch; check "a relaunch shows it" $?
find_window "$MAIN_TITLE" 30
MAIN=$WIN
wait_for 30 wm_state_has "$MAIN" ABOVE; check "shown on top, as pinned" $?
wait_still "$MAIN" "$OUT/wm-background-relaunched.png" 30
stop_program TERM

ls "$OUT"/wm-*.png
e2e_finish pinned/debug.log pinned.err background/debug.log
