#!/usr/bin/env bash
# The widget page with real values at every size the window takes, on the real program under Xvfb
# with a window manager (openbox), in one of the two fonts a Debian desktop draws it in: Cantarell
# (the GNOME desktop's font, what the page's system-ui gets there) or DejaVu Sans (the fallback
# everywhere else, and the widest), at scale 1 or 2 (GDK_SCALE); one run per call, so that the
# runs can go side by side:
#  - today's totals from corvane.db: "23h 36m" active, "13h 0m" overtime, "23h 59m" break,
#    1440 sessions, "36h 36m" screen time; and once an empty file: "0s" everywhere;
#  - the clock past 99:59: once the page has started the 180-minute session, 7000 of the ticker's
#    one-second sleeps are cut short (fast_ticks.so, preloaded), so that the clock shows 116:40 and
#    on; the ticks are held otherwise, so that the page stands still for its screenshots;
#  - the window at 460 x 600, at its minimum 400 x 460 and in the widget view (300 x 384).
# Every screenshot is checked by layout_check.py (the clock inside the ring; four equal, centred
# cells within the separator with every value inside its cell; the footer in view; the widget total
# inside the window) and left in the output folder as layout-<font>-x<scale>-<size>.png.
# Usage: layout_extremes.sh <path of corvane> <fast_ticks.so> <output folder> <run>
#   <run>: dejavu-x1-empty (the empty file, full view only), dejavu-x1, dejavu-x2, cantarell-x1 or
#   cantarell-x2 (the totals above, every view)
set -uo pipefail
CORVANE=$1
FAST_TICKS=$2
OUT=$3
RUN=$4
HERE=$(dirname "$0")
. "$HERE/../e2e_lib.sh"
e2e_init
mkdir -p "$OUT"
if [ "$RUN" = dejavu-x1-empty ]; then VIEWS="460x600"; else VIEWS="460x600 400x460 widget"; fi
for view in $VIEWS; do rm -f "$OUT/layout-$RUN-$view.png"; done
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

# The main window's size is $1 (WxH, X pixels).
sized() { [ "$(geometry "$MAIN" | cut -d' ' -f2)" = "$1" ]; }

# Shoots the main window to $OUT/layout-$1.png once its geometry is $2 (X pixels) and the page has
# settled (the ticks are held, so that only the page's own drawing changes the window), then checks
# it as view $3 at scale $4. A web process that is slow to lay the page out at the new size can
# leave two equal shots of the old layout: a shot that fails the check is taken again, once more
# settled, until the check passes or 120 s have gone by; the last one's findings are reported.
shoot_and_check() {
  local png="$OUT/layout-$1.png" deadline=$((SECONDS + 120)) settled=1 fits=1
  wait_for 60 sized "$2"
  local status=$?
  check "$1: window is $2 ($(geometry "$MAIN"))" "$status"
  while :; do
    if page_shown_now && wait_still "$MAIN" "$png" 60; then
      settled=0
      python3 "$HERE/layout_check.py" "$png" "$4" "$3" >"$WORK/check-$1.txt" && { fits=0; break; }
    fi
    [ $SECONDS -lt $deadline ] || break
    sleep 1
  done
  check "$1: the page shows, settled at its size" "$settled"
  check "$1: nothing cut off or out of place" "$fits"
  grep FAIL "$WORK/check-$1.txt"
}
page_shown_now() { wait_for 60 shot_shows_page; }
shot_shows_page() { shot "$MAIN" "$WORK/drawn.png" && page_shown "$WORK/drawn.png"; }

# One run: font $1 (cantarell|dejavu), scale $2, database "seeded" or "empty", and the views to shoot.
# The ticks are held from the start on (hold_ticks), but for the fast ones that take the clock past
# 99:59: the clock and the idle counter stand still in every shot.
run_layout() {
  local font=$1 scale=$2 data=$3 name
  name="$font-x$scale"
  [ "$data" = empty ] && name="$name-empty"
  start_x
  start_wm; check "$name: window manager running" $?
  fresh_home "$name" "$LAYOUT_SETTINGS"
  if [ "$font" = dejavu ]; then export FONTCONFIG_FILE="$WORK/no-cantarell.conf"; else unset FONTCONFIG_FILE; fi
  [ "$data" = seeded ] && seed_db
  : >"$WORK/hold-ticks"
  GDK_SCALE=$scale NAME=$name start_program_fast --debug "$LOG"
  find_window "$MAIN_TITLE" 60; check "$name: main window shown" $?
  MAIN=$WIN
  # The page restarts the session with the file's length as it starts: once it has, 7000 ticks
  # pass quickly (a clock of 116:40), and the ticks are held again.
  wait_for 120 page_started "$MAIN" "$scale"; check "$name: the page has done its start" $?
  if [ "$data" = seeded ]; then
    release_ticks
    fast_ticks 7000 120; check "$name: the clock ran past 99:59" $?
    hold_ticks; check "$name: the ticks are held" $?
  fi
  shoot_and_check "$name-460x600" "$((460 * scale))x$((600 * scale))" full "$scale"
  [ "$data" = empty ] && { stop_program TERM; kill "$WMPID" "$XPID" 2>/dev/null; return; }
  xdotool windowsize "$MAIN" $((400 * scale)) $((460 * scale))
  shoot_and_check "$name-400x460" "$((400 * scale))x$((460 * scale))" full "$scale"
  xdotool mousemove --window "$MAIN" $((68 * scale)) $((16 * scale)) click 1   # the widget-view button
  xdotool mousemove 5 5
  shoot_and_check "$name-widget" "$((300 * scale))x$((384 * scale))" widget "$scale"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "$name: ends with exit code 0 (got $RC)" $?
  kill "$WMPID" "$XPID" 2>/dev/null
}

case $RUN in
  dejavu-x1-empty) run_layout dejavu 1 empty ;;
  dejavu-x1|dejavu-x2|cantarell-x1|cantarell-x2) run_layout "${RUN%-x*}" "${RUN##*-x}" seeded ;;
  *) echo "unknown run $RUN"; exit 2 ;;
esac

for view in $VIEWS; do ls "$OUT/layout-$RUN-$view.png"; done
e2e_finish
