#!/usr/bin/env bash
# The idle sources against real services, each case in a D-Bus session and runtime folder of its own,
# read by the idle_watch driver (which chooses the source as the program does):
#  mutter       Mutter's IdleMonitor under headless Mutter: chosen first, grows, falls on input;
#  kwin         ext-idle-notify-v1 under KWin (no bus source there): 0 for the first second, then
#               one second plus the time since "idled", back to 0 on input;
#  ss-live      a ScreenSaver service that counts: chosen;
#  ss-slow      the same, whose first answer takes 2 s (longer than a tick's call may take): chosen;
#  ss-constant  a ScreenSaver service that answers 0: refused as never changing;
#  ss-error     a ScreenSaver service that refuses the call (as KDE's on Wayland): refused with its text;
#  xwayland     an X display served by Xwayland (Mutter's), with the session type left at x11: the
#               X11 query refuses it all the same.
# Usage: run_idle_sources.sh <idle_watch> <kwin_fake_input or "">
set -uo pipefail
WATCH=$1
KWIN_FAKE_INPUT=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../e2e_lib.sh"
. "$HERE/../wayland/wayland_lib.sh"

# Inside a case: each runs in its own dbus-run-session (the script calls itself with the case name).
if [ -n "${IDLE_CASE:-}" ]; then
  e2e_init
  fresh_home "$IDLE_CASE" none
  unset DISPLAY WAYLAND_DISPLAY
  export XDG_SESSION_TYPE=tty
  # A reading file: "source ..." then "ok N" lines; echoes the readings for a failed check's report.
  readings() { sed -n 's/^ok //p' "$WORK/watch.out" | tr '\n' ' '; }
  # Waits (at most 30 s) for a reading of 2.4 s or more: the move then comes with time to spare for
  # the readings after it.
  idle_past_2400ms() { wait_line "$WORK/watch.out" '^ok (2[4-9][0-9]{2}|[3-9][0-9]{3}|[0-9]{5,})$' 30; }
  # Starts the watch for up to a minute of readings, 200 ms apart; sets W.
  start_watch() { "$WATCH" 60 200 >"$WORK/watch.out" & W=$!; PIDS+=("$W"); }
  # Ends the watch once the readings so far pass the awk program $1 (at most 30 s after the move).
  stop_watch_when() {
    seen() { sed -n 's/^ok //p' "$WORK/watch.out" | awk "$1"; }
    wait_for 30 seen "$1"
    kill "$W" 2>/dev/null; wait "$W" 2>/dev/null
  }
  # Mutter: grows past 2 s without input, then one reading falls by more than a second after the move.
  GREW_AND_FELL='BEGIN{p=-1} {if ($1>=2000) big=1; if (big && p-$1>1000) fell=1; p=$1} END{exit !(big && fell)}'
  # KWin: 0 before "idled"; the first reading after it lies within [1000, 1000 + interval + slack
  # for a loaded machine]; then it grows with the clock; after the move it is 0 again.
  IDLED_GREW_AND_RESET='
        NR==1 && $1!=0 {bad=1}
        {if ($1>0 && !seen) {seen=1; if ($1<1000 || $1>2200) bad=1}
         if (seen && $1>0 && p>0 && $1<p) bad=1
         if ($1>=2000) big=1
         if (big && $1==0) back=1; p=$1}
        END{exit !(seen && big && back && !bad)}'
  case "$IDLE_CASE" in
    mutter)
      start_compositor mutter || exit 1
      start_watch
      idle_past_2400ms; inject move; stop_watch_when "$GREW_AND_FELL"
      grep -qx "source org.gnome.Mutter.IdleMonitor" "$WORK/watch.out"; check "Mutter's IdleMonitor chosen first" $?
      sed -n 's/^ok //p' "$WORK/watch.out" | awk "$GREW_AND_FELL"
      check "grows without input and falls on injected input ($(readings))" $? ;;
    kwin)
      start_compositor kwin || exit 1
      start_watch
      idle_past_2400ms; inject move; stop_watch_when "$IDLED_GREW_AND_RESET"
      grep -qx "source ext-idle-notify-v1" "$WORK/watch.out"; check "ext-idle-notify-v1 chosen under KWin ($(head -1 "$WORK/watch.out"))" $?
      sed -n 's/^ok //p' "$WORK/watch.out" | awk "$IDLED_GREW_AND_RESET"
      check "0, then 1 s plus the time since idled, 0 again on input ($(readings))" $? ;;
    ss-live|ss-slow|ss-constant|ss-error)
      mode=${IDLE_CASE#ss-}; [ "$mode" = error ] && mode=unsupported
      coproc SS { /usr/bin/python3 -u "$HERE/fake_screensaver.py" "$mode"; }
      PIDS+=("$SS_PID")
      answer=""; read -r -t 60 -u "${SS[0]}" answer
      [ "$answer" = ready ]; check "ScreenSaver service up" $?
      "$WATCH" 1 200 >"$WORK/watch.out"
      first=$(head -1 "$WORK/watch.out")
      case "$mode" in
        live) [ "$first" = "source org.freedesktop.ScreenSaver" ]; check "a counting ScreenSaver service is chosen ($first)" $? ;;
        slow) [ "$first" = "source org.freedesktop.ScreenSaver" ]; check "a service slow to answer first is chosen ($first)" $? ;;
        constant) grep -q "^error org.gnome.Mutter.IdleMonitor: 'org.gnome.Mutter.IdleMonitor' is not on the session bus; org.freedesktop.ScreenSaver: answers but never changes (always 0 ms); ext-idle-notify-v1: WAYLAND_DISPLAY is not set; XScreenSaverQueryInfo: " <<<"$first"
                  check "a constant ScreenSaver service is refused ($first)" $? ;;
        unsupported) grep -q "; org.freedesktop.ScreenSaver: GetSessionIdleTime is not supported on this platform; " <<<"$first"
                     check "a refusing ScreenSaver service is refused with its text ($first)" $? ;;
      esac ;;
    xwayland)
      mutter --headless --wayland --virtual-monitor 1280x800 >"$WORK/mutter.log" 2>&1 &
      PIDS+=("$!")
      wait_line "$WORK/mutter.log" "X11 display :[0-9]+" 60
      xdisplay=$(grep -Eo "X11 display :[0-9]+" "$WORK/mutter.log" | head -1 | cut -d' ' -f3)
      auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
      wait_for 60 env DISPLAY="$xdisplay" XAUTHORITY="$auth" xdpyinfo
      # Only the X11 query can answer here: no bus source, no Wayland display in the environment.
      out=$(env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$xdisplay" XAUTHORITY="$auth" XDG_SESSION_TYPE=x11 "$WATCH" 0 200 | head -1)
      # Xwayland 23.1 and later name themselves (XWAYLAND extension); Debian 12's 22.1 has no
      # screen-saver extension either. Both end in a refusal.
      grep -Eq "; XScreenSaverQueryInfo: (the X server is Xwayland, which gives no idle time of the Wayland session|the X server has no MIT-SCREEN-SAVER extension)$" <<<"$out"
      check "Xwayland ($xdisplay) refused ($out)" $? ;;
  esac
  e2e_finish mutter.log kwin.log watch.out
  exit $?
fi

FAILED=0
for c in mutter kwin ss-live ss-slow ss-constant ss-error xwayland; do
  if [ "$c" = kwin ] && [ -z "$KWIN_FAKE_INPUT" ]; then echo "SKIP kwin (no kwin_fake_input)"; continue; fi
  echo "== $c"
  IDLE_CASE=$c dbus-run-session -- "$0" "$WATCH" "$KWIN_FAKE_INPUT" 2>&1 | grep -v "^dbus-daemon\|SpiRegistry"
  [ "${PIPESTATUS[0]}" -eq 0 ] || FAILED=1
done
exit $FAILED
