#!/usr/bin/env bash
# The update notice as the user meets it, on the real program under Xvfb: the program is built with
# a loopback address as the maker's site, and a local server there answers that version 1.2.0 is
# out. The notice holds the keyboard: Tab walks only its own three buttons (nothing behind the
# backdrop shows a focus ring or a tooltip over it), "Not now" pressed from the keyboard snoozes
# the version, and the focus then lands on a visible control of the widget (Enter opens the
# settings dialog through the first title-bar button). Screenshots for a person to look at are
# left in the output folder: update-notice.png, update-notice-tab.png and update-after-not-now.png.
# Usage: update_notice.sh <program built for the site> <site address> <site folder> <output folder>
#                        <fast_ticks.so>
set -uo pipefail
CORVANE=$1
SITE=$2
SITE_DIR=$3
OUT=$4
FAST_TICKS=$5
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
rm -f "$OUT"/update-*.png

serve_site "$SITE" "$SITE_DIR"; check "the site serves at $SITE" $?

start_x
fresh_home notice '{
  "activeMin": 45,
  "idleSecs": 3600,
  "telemetryEnabled": true,
  "autostartInitialized": true,
  "autostartMarkerSynced": true
}'
start_program_fast --debug "$LOG"
find_window "$MAIN_TITLE" 60; check "widget shown" $?
MAIN=$WIN
wait_line "$LOG" "\[update\] result: installed v1\.0\.0, latest v1\.2\.0 — update available" 60
check "the site offered 1.2.0" $?
focus_window "$MAIN"
xdotool mousemove 5 5
# The clock behind the backdrop stands still from here on, so that a shot changes only with the focus.
hold_ticks; check "the ticks are held" $?
wait_still "$MAIN" "$OUT/update-notice.png" 60; check "notice drawn" $?

# Ten presses walk the notice's three stops three times round and back to "Download" plus one:
# the title bar behind it never changes (no focus ring, no tooltip), and the panel does.
TITLE_STRIP=460x34+0+0
NOTICE=300x260+80+170
strays=0
moved=0
cp "$OUT/update-notice.png" "$WORK/tab-0.png"
# Each press moves the ring to another of the notice's three buttons, so each shot differs from the
# one before it inside the notice; the title strip never does.
ring_moved() {
  shot "$MAIN" "$WORK/tab-$1.png" &&
    [ "$(changed_pixels "$WORK/tab-$(($1 - 1)).png" "$WORK/tab-$1.png" "$NOTICE")" -gt 0 ]
}
for i in $(seq 1 10); do
  xdotool key Tab
  wait_for 30 ring_moved "$i" && moved=$((moved + 1))
  [ "$(changed_pixels "$OUT/update-notice.png" "$WORK/tab-$i.png" "$TITLE_STRIP")" -eq 0 ] || strays=$((strays + 1))
done
cp "$WORK/tab-10.png" "$OUT/update-notice-tab.png"
[ "$strays" -eq 0 ]; check "Tab never marks anything behind the notice ($strays of 10 presses did)" $?
[ "$moved" -eq 10 ]; check "each Tab moves the focus ring round the notice's buttons ($moved of 10 did)" $?

# Ten presses from "Download" end on "Not now" (10 = 3 * 3 + 1).
xdotool key Return
wait_line "$LOG" "\[update\] snoozed v1\.2\.0 for 1 week" 60; check "Enter on the focused 'Not now' snoozes 1.2.0" $?
wait_still "$MAIN" "$OUT/update-after-not-now.png" 60
xdotool key Return
settings_open() { shot "$MAIN" "$WORK/settings.png" && [ "$(changed_pixels "$OUT/update-after-not-now.png" "$WORK/settings.png")" -gt 5000 ]; }
wait_for 60 settings_open; check "the focus came back to a visible control: Enter opens the settings" $?
cp "$WORK/settings.png" "$OUT/update-settings-from-keyboard.png"

stop_program TERM
[ "$RC" -eq 0 ]; check "ends with exit code 0 (got $RC)" $?
e2e_finish notice/debug.log run.err site.log
