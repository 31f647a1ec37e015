#!/usr/bin/env bash
# The real program under Xvfb started on settings files the user (or something else) left in a bad
# state, one table of cases per run of this script:
#   values  a value of the wrong kind or range for each kind of key (a fraction, a negative, text,
#           a number past what the page holds exactly, text for a switch): the key's default is used
#           for the run, with one log line naming key and value, and the file keeps every byte;
#   files   the file empty, with invalid UTF-8 or a number beyond a double, a folder, a FIFO, a link
#           to a FIFO or to nothing, a FIFO as the autostart entry and as the database: one log line
#           per refused file (with the parser's reason for one moved aside), nothing written where
#           a file was refused and no update check without the settings file; the user's links to
#           regular files, inside the folder and out of it through a chain, for the settings file
#           and the database: read and written through, and still links afterwards.
# In every case the program starts, its widget ticks, its start sequence runs to its end (the
# update check's line names the version, or says the check is skipped), and SIGTERM ends it with
# code 0 and the final phase row (except where the database itself is the refused file).
# The helpers are those of tests/e2e_lib.sh.
# Usage: settings_files.sh <path of corvane> values|files
set -uo pipefail
CORVANE=$1
TABLE=$2
# shellcheck source=../e2e_lib.sh
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init

# The update check's line when the settings file was not loaded.
SKIPPED="'settings.json' was not loaded — skipping the update check for this run\$"

# Every case starts from these: the update check on (its line closes the start sequence; the site
# is a name that never resolves), not a first launch, both autostart marks set.
BASE='{"telemetryEnabled": true, "hasLaunchedBefore": true, "autostartInitialized": true, "autostartMarkerSynced": true}'

# BASE with the members of the JSON object text $1 written over it, as the file's text. Numbers are
# copied as written (1e308 stays 1e308, 18446744073709551615 keeps its digits).
settings_text() {
  local extra=${1#\{}
  extra=${extra%\}}
  if [ -z "$extra" ]; then printf '%s\n' "$BASE"; else printf '{%s, %s}\n' "${BASE:1:${#BASE}-2}" "$extra"; fi
}

sha() { sha256sum "$1" | cut -d' ' -f1; }

# What the folders $@ hold, the database files aside: names, kinds, sizes, times and the bytes of
# each regular file.
listing() {
  find "$@" -mindepth 1 ! -name 'corvane.db*' -printf '%p %y %s %T@\n' | sort
  find "$@" -mindepth 1 -type f ! -name 'corvane.db*' -exec sha256sum {} + | sort
}
rows() { sqlite3 "$DB" "SELECT count(*) FROM phases;" 2>/dev/null; }

# Runs the program once as case $1 (already set up by the caller in fresh_home's folders) and checks
# what every case shares. $2: the extended regex of the one line the case must log (empty: none of
# the lines below), $3: "db" when the database is the refused file (no row expected).
run_case() {
  local name=$1 want=$2 db=${3:-} log="$WORK/$1.log" t0=$SECONDS got
  NAME=$name start_program --debug "$log"
  wait_line "$log" "\[update\] (checking for updates: .*\?v=[0-9][^&]*&new=|$SKIPPED)" 30
  check "$name: start sequence ran to its end in $((SECONDS - t0)) s" $?
  if find_window "$MAIN_TITLE" 20; then
    shot "$WIN" "$WORK/$name-a.png"
    # The footer's idle counter and the clock move with every tick.
    local deadline=$((SECONDS + 10)) changed=0
    while [ $SECONDS -lt $deadline ] && [ "$changed" = 0 ]; do
      sleep 1
      shot "$WIN" "$WORK/$name-b.png"
      changed=$(changed_pixels "$WORK/$name-a.png" "$WORK/$name-b.png")
    done
    [ "${changed:-0}" != 0 ]; check "$name: the widget ticks ($changed pixels changed)" $?
  else
    check "$name: the widget is shown" 1
  fi
  # The page's lines and the store's: exactly the expected one.
  got=$(sed 's/^\[[^]]*\] \[corvane\] //' "$log" | grep -E "^(settings|store): |^start: .* failed|DB open failed")
  if [ -n "$want" ]; then
    [ "$(printf '%s\n' "$got" | grep -Ec -- "$want")" -ge 1 ] && [ "$(printf '%s' "$got" | grep -c '^')" -eq "$(printf '%s\n' "$got" | grep -Ec -- "$want")" ]
    check "$name: logged the one line /$want/ (got: ${got//$'\n'/ | })" $?
  else
    [ -z "$got" ]; check "$name: nothing logged about the files (got: ${got//$'\n'/ | })" $?
  fi
  ! grep -q "start: stopped" "$log"; check "$name: the start never stopped" $?
  wait_past_second_of "$log" "logging phases to|DB open failed"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "$name: SIGTERM ends with exit code 0 (got $RC)" $?
  if [ "$db" = db ]; then
    grep -q "exit flush: DB open failed" "$log"; check "$name: the exit flush refused the database too" $?
  else
    grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$log" && [ "$(rows)" -ge 1 ]
    check "$name: the final phase row is written ($(rows) rows)" $?
  fi
}

run_values() {
  local COUNT='a whole number from 0 to 9007199254740991' SWITCH='true or false'
  # key|stored (JSON as written in the file)|found (as logged)|default|kind; found empty: no line
  local table=(
    'activeMin|200|||'
    'activeMin|1.5|1.5|45|count'
    'activeMin|-5|-5|45|count'
    'activeMin|"abc"|"abc"|45|count'
    'activeMin|1e308|1e\+308|45|count'
    'activeMin|18446744073709551615|18446744073709552000|45|count'
    'activeMin|307445734561825861|307445734561825860|45|count'
    'idleSecs|"600"|"600"|180|count'
    'idleSecs|60.5|60.5|180|count'
    'alwaysOnTop|"yes"|"yes"|false|switch'
    'startInBackground|1|1|false|switch'
    'telemetryEnabled|"no"|"no"|true|switch'
  )
  local row key stored found default kind n=0 want before
  for row in "${table[@]}"; do
    IFS='|' read -r key stored found default kind <<<"$row"
    n=$((n + 1))
    fresh_home "value-$n" "$(settings_text "{\"$key\": $stored}")"
    before=$(sha "$SETTINGS")
    want=""
    if [ -n "$found" ]; then
      local words=$COUNT
      [ "$kind" = switch ] && words=$SWITCH
      want="^settings: '$key' holds $found, not $words — using $default for this run\$"
    fi
    run_case "value-$n-$key=$stored" "$want"
    [ "$(sha "$SETTINGS")" = "$before" ]; check "value-$n-$key=$stored: the file keeps every byte" $?
  done
}

run_files() {
  local DATA out before name
  local REFUSED=' — using the defaults for this run, nothing is saved$'

  # Contents that cannot be read are moved aside, with the parser's reason.
  local row content reason
  local unreadable=(
    'empty||is empty'
    'bad-utf8|{"activeMin": "\xff\xfe"}|is not valid UTF-8 at byte 16'
    'number-out-of-range|{"activeMin": 1e400}|holds a number out of range: 1e400'
  )
  for row in "${unreadable[@]}"; do
    IFS='|' read -r name content reason <<<"$row"
    fresh_home "$name" none
    printf '%b' "$content" >"$SETTINGS"
    run_case "$name" "^store: 'settings.json' $reason — moved aside to 'settings.json.corrupt-[0-9]+', starting empty\$"
  done

  # Refused files: one line, neither the file nor the autostart folder is written, no update check.
  local make
  for name in folder fifo link-to-fifo link-to-nothing; do
    fresh_home "$name" none
    DATA="$XDG_DATA_HOME/com.corvane.app"
    out="$WORK/$name/outside"
    mkdir -p "$out"
    case $name in
      folder) mkdir "$SETTINGS"; make="'settings.json' is a folder, not a regular file" ;;
      fifo) mkfifo "$SETTINGS"; make="'settings.json' is a FIFO, not a regular file" ;;
      link-to-fifo) mkfifo "$DATA/pipe"; ln -s pipe "$SETTINGS"; make="'pipe' is a FIFO, not a regular file" ;;
      link-to-nothing) ln -s "$out/gone.json" "$SETTINGS"; make="'settings.json' is a link to a missing file" ;;
    esac
    before=$(listing "$DATA" "$out")
    run_case "$name" "^settings: cannot load 'settings.json': $make$REFUSED"
    [ "$(listing "$DATA" "$out")" = "$before" ]; check "$name: nothing written in the data folder or outside" $?
    [ ! -e "$XDG_CONFIG_HOME/autostart" ]; check "$name: no autostart step ran" $?
    grep -q "\[update\] $SKIPPED" "$WORK/$name.log" && ! grep -q "\[update\] checking" "$WORK/$name.log"
    check "$name: no update check, and the log says so" $?
  done

  # A link inside the folder to a regular file there is followed without a word, and stays a link.
  fresh_home link-in none
  DATA="$XDG_DATA_HOME/com.corvane.app"
  mkdir -p "$DATA/kept"
  settings_text '{"idleSecs": 600}' >"$DATA/kept/real.json"
  ln -s kept/real.json "$SETTINGS"
  run_case link-in ""
  [ -L "$SETTINGS" ]; check "link-in: settings.json is still a link" $?

  # The settings file kept in a dotfiles folder (through a relative chain of links) and the database
  # on another disk, as links out of the folder: read and written through, and still links. The
  # settings hold no launch mark, so the update check writes it (a save through the link).
  fresh_home links-out none
  DATA="$XDG_DATA_HOME/com.corvane.app"
  out="$WORK/links-out/dotfiles"
  mkdir -p "$out"
  printf '%s\n' '{"telemetryEnabled": true, "autostartInitialized": true, "autostartMarkerSynced": true}' >"$out/corvane.json"
  ln -s corvane.json "$out/current.json"
  ln -s ../../dotfiles/current.json "$SETTINGS"
  : >"$out/stats.db"
  ln -s "$out/stats.db" "$DB"
  NAME=links-out-first start_program --debug "$WORK/links-out-first.log"
  wait_line "$WORK/links-out-first.log" "\[update\] checking for updates: .*\(new install: true\)" 30
  check "links-out: the first launch read the linked settings" $?
  [ -e "$out/stats.db-wal" ] && [ ! -e "$DATA/corvane.db-wal" ] && [ ! -e "$DATA/corvane.db-shm" ]
  check "links-out: the database's journal lies beside its target" $?
  wait_past_second_of "$WORK/links-out-first.log" "logging phases to"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "links-out: the first launch ends with code 0 (got $RC)" $?
  run_case links-out ""
  grep -q "(new install: false)" "$WORK/links-out.log"; check "links-out: the second launch read the saved mark" $?
  [ -L "$SETTINGS" ] && [ -L "$out/current.json" ] && [ -L "$DB" ]; check "links-out: the links are still links" $?
  SETTINGS="$out/corvane.json" settings_hold '{"hasLaunchedBefore": true, "telemetryEnabled": true}'
  check "links-out: the launch mark was saved into the linked file" $?
  [ "$(sqlite3 "$out/stats.db" 'SELECT count(*) FROM phases;')" -ge 2 ]; check "links-out: the rows landed in the linked database" $?
  [ -z "$(find "$DATA" -mindepth 1 ! -type l -print -quit)" ]; check "links-out: nothing but the links in the data folder" $?

  # The autostart entry as a FIFO: the re-registration step reports it and the start goes on.
  fresh_home autostart-fifo "$(settings_text '{"autostartMarkerSynced": false}')"
  mkdir -p "$XDG_CONFIG_HOME/autostart"
  mkfifo "$XDG_CONFIG_HOME/autostart/Corvane.desktop"
  run_case autostart-fifo "^start: re-registering autostart failed: 'Corvane.desktop' is a FIFO, not a regular file\$"
  [ -p "$XDG_CONFIG_HOME/autostart/Corvane.desktop" ]; check "autostart-fifo: the FIFO is left alone" $?

  # The database as a FIFO: each owner refuses it at once and the widget runs without statistics.
  fresh_home db-fifo "$(settings_text '{}')"
  mkfifo "$DB"
  run_case db-fifo "^(stats DB open failed|DB open failed|exit flush: DB open failed): 'corvane.db' is a FIFO, not a regular file\$" db
  [ -p "$DB" ]; check "db-fifo: the FIFO is left alone" $?
}

start_x
case "$TABLE" in
  values) run_values ;;
  files) run_files ;;
  *) echo "unknown table: $TABLE"; exit 2 ;;
esac
e2e_finish
