#!/usr/bin/env bash
# The widget page with real values at every size the window takes, on the real program under Xvfb
# with a window manager (openbox), with the two fonts a Debian desktop draws it in: Cantarell (the
# GNOME desktop's font, what the page's system-ui gets there) and DejaVu Sans (the fallback
# everywhere else, and the widest), each at scale 1 and 2 (GDK_SCALE):
#  - today's totals from corvane.db: "23h 36m" active, "13h 0m" overtime, "23h 59m" break,
#    1440 sessions, "36h 36m" screen time; and once an empty file: "0s" everywhere;
#  - the clock past 99:59: the ticker's first 9000 one-second sleeps are cut to 2 ms (fast_ticks.so,
#    preloaded), so the 180-minute session (restarted by the page at its start, a few hundred ticks
#    in) shows well past 100:00 after some seconds;
#  - the window at 460 x 600, at its minimum 400 x 460 and in the widget view (300 x 384).
# Every screenshot is checked by layout_check.py (the clock inside the ring; four equal, centred
# cells within the separator with every value inside its cell; the footer in view; the widget total
# inside the window) and left in the output folder as layout-<font>-x<scale>-<size>.png.
# Usage: layout_extremes.sh <path of corvane> <fast_ticks.so> <output folder>
set -uo pipefail
CORVANE=$1
FAST_TICKS=$2
OUT=$3
HERE=$(dirname "$0")
. "$HERE/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
rm -f "$OUT"/layout-*.png
MAIN_TITLE='^Corvane$'
export XVFB_SCREEN=2560x1600

# Fontconfig set-up that leaves Cantarell out, so that system-ui falls back to DejaVu Sans.
cat >"$WORK/no-cantarell.conf" <<'XML'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*/cantarell/*</glob></rejectfont></selectfont>
</fontconfig>
XML

LAYOUT_SETTINGS='{
  "activeMin": 180,
  "idleSecs": 3600,
  "telemetryEnabled": false,
  "autostartInitialized": true,
  "autostartMarkerSynced": true
}'

seed_db() {
  python3 - "$DB" <<'PY'
import datetime, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""CREATE TABLE IF NOT EXISTS phases (id INTEGER PRIMARY KEY AUTOINCREMENT,
  phase TEXT NOT NULL, started INTEGER NOT NULL, ended INTEGER NOT NULL, duration INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS idx_phases_started ON phases(started);""")
mid = int(datetime.datetime.combine(datetime.date.today(), datetime.time()).timestamp())
rows = [("active", mid + i, mid + i + 59, 59) for i in range(1440)]
rows += [("overtime", mid + 2000, mid + 48800, 46800), ("break", mid + 3000, mid + 89399, 86399)]
db.executemany("INSERT INTO phases(phase, started, ended, duration) VALUES (?, ?, ?, ?)", rows)
db.commit()
PY
}

# Shoots the main window to $OUT/layout-$1.png once its geometry is $2 (X pixels), then checks it
# as view $3 at scale $4.
shoot_and_check() {
  local png="$OUT/layout-$1.png"
  wait_for 10 sh -c "xwininfo -id $MAIN | grep -q 'Width: ${2%x*}\$' && xwininfo -id $MAIN | grep -q 'Height: ${2#*x}\$'"
  local status=$?
  check "$1: window is $2 ($(geometry "$MAIN"))" "$status"
  sleep 1.5   # a second tick, and the ring's 0.45 s glide, after the resize
  shot "$MAIN" "$png"
  python3 "$HERE/layout_check.py" "$png" "$4" "$3" >"$WORK/check-$1.txt"
  check "$1: nothing cut off or out of place" $?
  grep FAIL "$WORK/check-$1.txt"
}

# One run: font $1 (cantarell|dejavu), scale $2, database "seeded" or "empty", and the views to shoot.
run_layout() {
  local font=$1 scale=$2 data=$3 name
  name="$font-x$scale"
  [ "$data" = empty ] && name="$name-empty"
  start_x
  start_wm; check "$name: window manager running" $?
  fresh_home "$name" "$LAYOUT_SETTINGS"
  if [ "$font" = dejavu ]; then export FONTCONFIG_FILE="$WORK/no-cantarell.conf"; else unset FONTCONFIG_FILE; fi
  [ "$data" = seeded ] && seed_db
  rm -f "$WORK/fast-done"
  if [ "$data" = seeded ]; then
    GDK_SCALE=$scale LD_PRELOAD=$FAST_TICKS CORVANE_FAST_TICKS=9000 CORVANE_FAST_TICKS_DONE="$WORK/fast-done" \
      NAME=$name start_program --debug "$LOG"
    wait_for 120 test -e "$WORK/fast-done"; check "$name: the clock ran past 99:59" $?
  else
    GDK_SCALE=$scale NAME=$name start_program --debug "$LOG"
  fi
  find_window "$MAIN_TITLE" 30; check "$name: main window shown" $?
  MAIN=$WIN
  local s=$scale
  shoot_and_check "$name-460x600" "$((460 * s))x$((600 * s))" full "$s"
  [ "$data" = empty ] && { stop_program TERM; kill "$WMPID" "$XPID" 2>/dev/null; return; }
  xdotool windowsize "$MAIN" $((400 * s)) $((460 * s))
  shoot_and_check "$name-400x460" "$((400 * s))x$((460 * s))" full "$s"
  xdotool mousemove --window "$MAIN" $((68 * s)) $((16 * s)) click 1   # the widget-view button
  xdotool mousemove 5 5
  shoot_and_check "$name-widget" "$((300 * s))x$((384 * s))" widget "$s"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "$name: ends with exit code 0 (got $RC)" $?
  kill "$WMPID" "$XPID" 2>/dev/null
}

run_layout dejavu 1 empty
for font in dejavu cantarell; do
  for scale in 1 2; do run_layout "$font" "$scale" seeded; done
done

ls "$OUT"/layout-*.png
e2e_finish
