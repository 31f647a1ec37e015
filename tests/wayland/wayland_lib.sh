# shellcheck shell=bash
# Helpers of the tests that run under a real Wayland compositor from Debian (sourced after
# tests/e2e_lib.sh, inside a D-Bus session of the test's own: dbus-run-session). They start the
# compositor on the current XDG_RUNTIME_DIR, point the session's variables at it, and inject input
# the compositor itself takes as the user's:
# - mutter: headless Mutter (GNOME's compositor); input through its RemoteDesktop session
#   (mutter_input.py, a helper kept running as a co-process, on Debian's own python3 with python3-gi);
# - kwin: KWin's virtual backend (KDE's compositor, which offers ext-idle-notify-v1); input
#   through its fake-input protocol (the kwin_fake_input program).
# A test calls start_compositor NAME, then inject move|wiggle_on|wiggle_off|quit_keys.

WL_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Waits (at most 60 s) for the compositor's socket to appear; sets the Wayland session's variables.
wl_session_env() {
  local socket=$1
  wait_for 60 test -S "$XDG_RUNTIME_DIR/$socket" || { echo "the compositor did not open $socket"; return 1; }
  export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland GDK_BACKEND=wayland NO_AT_BRIDGE=1
  unset DISPLAY
}

start_mutter() {
  mutter --headless --wayland --no-x11 --virtual-monitor 1280x800 >"$WORK/mutter.log" 2>&1 &
  COMPOSITOR_PID=$!
  PIDS+=("$COMPOSITOR_PID")
  wl_session_env wayland-0 || return 1
  wait_for 60 gdbus call --session --dest org.gnome.Mutter.RemoteDesktop \
    --object-path /org/gnome/Mutter/RemoteDesktop --method org.freedesktop.DBus.Peer.Ping || return 1
  # The idle monitor answers too: a program started next takes its idle source from the first
  # answer, which a compositor still busy with its own start may give too late.
  wait_for 60 gdbus call --session --dest org.gnome.Mutter.IdleMonitor \
    --object-path /org/gnome/Mutter/IdleMonitor/Core --method org.gnome.Mutter.IdleMonitor.GetIdletime || return 1
  coproc MUTTER_INPUT { /usr/bin/python3 -u "$WL_DIR/mutter_input.py" 2>"$WORK/mutter_input.err"; }
  PIDS+=("$MUTTER_INPUT_PID")
  local answer=""
  read -r -t 60 -u "${MUTTER_INPUT[0]}" answer
  [ "$answer" = ready ] || { echo "mutter input helper: ${answer:-no answer}"; cat "$WORK/mutter_input.err"; return 1; }
}

# KWin's binary carries a file capability, which a container may refuse to execute; a copy runs
# without it. KWIN_WAYLAND_NO_PERMISSION_CHECKS offers the fake-input protocol to the test's helper.
start_kwin() {
  cp "$(command -v kwin_wayland)" "$WORK/kwin_wayland"
  KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES="kwin_scripting.debug=true" \
    "$WORK/kwin_wayland" --virtual --width 1280 --height 800 --socket wayland-k \
    --no-lockscreen --no-global-shortcuts --no-kactivities >"$WORK/kwin.log" 2>&1 &
  COMPOSITOR_PID=$!
  PIDS+=("$COMPOSITOR_PID")
  wl_session_env wayland-k
}

start_compositor() {
  COMPOSITOR=$1
  case "$1" in
    mutter) start_mutter ;;
    kwin) start_kwin ;;
    *) echo "unknown compositor $1"; return 1 ;;
  esac
}

mutter_action() {
  local answer=""
  echo "$*" >&"${MUTTER_INPUT[1]}"
  read -r -t 30 -u "${MUTTER_INPUT[0]}" answer
  [ "$answer" = ok ]
}

# inject move | wiggle_on | wiggle_off | quit_keys (Ctrl+Q to the focused window)
inject() {
  case "$COMPOSITOR:$1" in
    mutter:move) mutter_action move ;;
    mutter:wiggle_on) mutter_action wiggle on ;;
    mutter:wiggle_off) mutter_action wiggle off ;;
    mutter:quit_keys) mutter_action key Control_L+q ;;
    kwin:move) "$KWIN_FAKE_INPUT" move >/dev/null ;;
    kwin:wiggle_on) { while :; do "$KWIN_FAKE_INPUT" move >/dev/null 2>&1; sleep 0.5; done; } &
                    KWIN_WIGGLE=$!; PIDS+=("$KWIN_WIGGLE") ;;
    kwin:wiggle_off) kill "$KWIN_WIGGLE" 2>/dev/null; wait "$KWIN_WIGGLE" 2>/dev/null; true ;;
    kwin:quit_keys) "$KWIN_FAKE_INPUT" key:29+16 >/dev/null ;;  # KEY_LEFTCTRL, KEY_Q
    *) echo "no input '$1' for $COMPOSITOR"; return 1 ;;
  esac
}

# Under KWin: one line "caption|x,y,width,height|above=true|false|active=true|false" per window it
# manages, read through KWin's scripting service (a script's print() lands in kwin.log). The script
# ends its answer with a line of its own, so that no window at all is told apart from a slow answer;
# fails when no answer comes within 30 s.
kwin_windows() {
  # A tag of its own per query (callers often run this in a subshell, so no counter would do).
  local tag="q$(date +%s%N)" id
  local script="$WORK/$tag.js"
  cat >"$script" <<JS
var list = workspace.clientList();
for (var i = 0; i < list.length; i++) {
  var c = list[i], g = c.frameGeometry;
  print("window|$tag|" + c.caption + "|" + g.x + "," + g.y + "," + g.width + "," + g.height +
        "|above=" + c.keepAbove + "|active=" + c.active);
}
print("done|$tag|");
JS
  id=$(gdbus call --session --dest org.kde.KWin --object-path /Scripting \
         --method org.kde.kwin.Scripting.loadScript "$script" "$tag" | grep -Eo -- '-?[0-9]+' | head -1)
  [ -n "$id" ] && [ "$id" -ge 0 ] || return 1
  gdbus call --session --dest org.kde.KWin --object-path "/$id" --method org.kde.kwin.Script.run >/dev/null
  wait_line "$WORK/kwin.log" "done\|$tag\|" 30 || return 1
  grep -o "window|$tag|.*" "$WORK/kwin.log" | cut -d'|' -f3-
}

# The line of kwin_windows whose caption is exactly $1 (empty when there is none).
kwin_window() { kwin_windows | awk -F'|' -v t="$1" '$1 == t'; }
