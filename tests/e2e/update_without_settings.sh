#!/usr/bin/env bash
# No update check without the user's settings, on the real program under Xvfb: the program is built
# with a loopback address as the maker's site, and a local server there logs every request. With
# the settings file refused (a FIFO, a link to nothing) the start skips the check with one line and
# no request reaches the site; with settings.json a link to a file elsewhere that turns the check
# off, none does either. A link to a file that leaves it on shows that a request would be seen.
# Usage: update_without_settings.sh <program built for the site> <site address> <site folder>
set -uo pipefail
CORVANE=$1
SITE=$2
SITE_DIR=$3
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init

serve_site "$SITE" "$SITE_DIR"; check "the site serves at $SITE" $?
start_x

SKIPPED="\[update\] 'settings.json' was not loaded — skipping the update check for this run$"
requests() { grep -c 'GET /update-check/' "$WORK/site.log"; }
more_requests_than() { [ "$(requests)" -gt "$1" ]; }

# Runs case $1 (its settings file already made in fresh_home's folders): waits for the log line $2 (an extended regex) that ends the case's start, then for $3 seconds more when the
# case has no line after its last step, and checks that the site saw $4 ("none" or "one") more
# update checks.
run_case() {
  local name=$1 line=$2 grace=$3 want=$4 before
  before=$(requests)
  NAME=$name start_program --debug "$LOG"
  wait_line "$LOG" "$line" 30; check "$name: the start reached /$line/" $?
  if [ "$want" = one ]; then
    wait_for 30 more_requests_than "$before"
  else
    sleep "$grace"  # nothing is logged after the last start step when the check is off: give it time
  fi
  if [ "$want" = one ]; then
    [ "$(($(requests) - before))" -eq 1 ]; check "$name: one update check reached the site" $?
  else
    [ "$(requests)" -eq "$before" ]; check "$name: no update check reached the site" $?
  fi
  stop_program TERM
  [ "$RC" -eq 0 ]; check "$name: SIGTERM ends with exit code 0 (got $RC)" $?
}

MARKS='"autostartInitialized": true, "autostartMarkerSynced": true, "hasLaunchedBefore": true'

fresh_home fifo none
mkfifo "$SETTINGS"
run_case fifo "$SKIPPED" 0 none
[ "$(count_lines "$LOG" '\[update\]')" -eq 1 ]; check "fifo: one [update] line" $?
[ -p "$SETTINGS" ]; check "fifo: the FIFO is left alone" $?

fresh_home link-to-nothing none
ln -s "$WORK/link-to-nothing/gone.json" "$SETTINGS"
run_case link-to-nothing "$SKIPPED" 0 none
[ "$(count_lines "$LOG" '\[update\]')" -eq 1 ]; check "link-to-nothing: one [update] line" $?
[ ! -e "$WORK/link-to-nothing/gone.json" ]; check "link-to-nothing: nothing created where the link points" $?

# The user's settings kept elsewhere, the check off there. Start in background logs the last line
# before the check's step, and shows that the linked file was read.
fresh_home link-off none
mkdir -p "$WORK/link-off/dotfiles"
printf '{%s, "telemetryEnabled": false, "startInBackground": true}\n' "$MARKS" >"$WORK/link-off/dotfiles/corvane.json"
ln -s "$WORK/link-off/dotfiles/corvane.json" "$SETTINGS"
run_case link-off "start-in-background: on" 3 none
! grep -q '\[update\]' "$LOG"; check "link-off: no [update] line" $?

# The same link with the check on: the request is seen.
fresh_home link-on none
mkdir -p "$WORK/link-on/dotfiles"
printf '{%s, "telemetryEnabled": true}\n' "$MARKS" >"$WORK/link-on/dotfiles/corvane.json"
ln -s "$WORK/link-on/dotfiles/corvane.json" "$SETTINGS"
run_case link-on "\[update\] checking for updates: .*\(new install: false\)" 0 one

e2e_finish fifo/debug.log link-to-nothing/debug.log link-off/debug.log link-on/debug.log site.log
