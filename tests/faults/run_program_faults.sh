#!/usr/bin/env bash
# The real program under faults, under Xvfb with temporary homes (one case per run):
#   crash     killed with SIGKILL in mid-session, right after a phase change was logged, and at
#             several moments of the exit flush (SIGTERM, then SIGKILL a little later): after each
#             kill corvane.db passes the integrity check, holds every phase logged before the kill
#             (at most the phase in progress is lost) and the next start opens it again;
#   corrupt-db a corvane.db of random bytes, and one whose table page is overwritten: set aside once
#             with every byte, the run's phases written to a fresh file at the path;
#   removed-db corvane.db removed between two phase endings (alone, and with its -wal and -shm): the
#             next write opens the path again, and every phase logged since is a row there;
#   corrupt-settings a settings.json that is not JSON, and one nested 100,000 deep: each moved aside
#             with its bytes, the widget runs on its defaults;
#   debug-log the debug file on a full device (/dev/full), on a file system that fills up while the
#             program runs, and on a read-only file system: the program runs on and exits cleanly;
#   closed-streams started with standard error (or all three standard streams) closed, as some
#             launchers do: the program runs, writes each line once, and ends on SIGTERM;
#   early-signal SIGTERM in the first moments of start-up, before set-up: exit code 0, logged.
#   held-lock another program holds the database's write lock across phase endings: their rows are
#             held, then written in order with their own times by the next insert once the lock is
#             gone, and by the exit flush;
#   full-disk the data folder on a small tmpfs that fills up while the program runs (in a private
#             mount namespace; skipped, exit code 77, where one cannot be made): phases ending meanwhile
#             are held, and written once space is free.
# The helpers are those of tests/e2e_lib.sh.
# Usage: run_program_faults.sh <path of corvane> <case>
set -uo pipefail
CORVANE=$1
CASE=$2
SKIPPED=77
# The full disk is a tmpfs mounted in a mount namespace of this script's own, so that nothing of it
# is seen outside and it goes when the script ends.
if [ "$CASE" = full-disk ] && [ -z "${CORVANE_FAULTS_PRIVATE_MOUNTS:-}" ]; then
  if ! unshare -m true 2>/dev/null; then
    echo "SKIP full-disk: no private mount namespace can be made here (unshare -m needs root or CAP_SYS_ADMIN)"
    exit $SKIPPED
  fi
  CORVANE_FAULTS_PRIVATE_MOUNTS=1 exec unshare -m --propagation private "$0" "$@"
fi
# shellcheck source=../e2e_lib.sh
. "$(dirname "$0")/../e2e_lib.sh"
e2e_init
MOUNTS=()
# The program must be gone before its file systems can be unmounted, and those before the work
# folder can be removed.
faults_cleanup() {
  local keep=${KEEP_WORK:-}
  KEEP_WORK=1 e2e_cleanup
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null; done
  [ -n "$keep" ] || rm -rf "$WORK"
}
trap faults_cleanup EXIT

# A fresh home for run $1 with the shared default settings; sets DATA besides what fresh_home sets.
faults_home() {
  fresh_home "$1"
  DATA="$XDG_DATA_HOME/com.corvane.app"
}

# Starts the program with debug file $1 as run $2; sets CPID and ERR (its standard error).
start_run() {
  NAME=$2 start_program --debug "$1"
  ERR="$WORK/$2.err"
}

kill_now() {  # SIGKILL and reap
  kill -9 "$CPID" 2>/dev/null
  wait "$CPID" 2>/dev/null
}

rows() { sqlite3 "${1:-$DB}" "SELECT count(*) FROM phases;" 2>/dev/null; }
integrity() { sqlite3 "${1:-$DB}" "PRAGMA integrity_check;" 2>&1; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

# ---- crash ----------------------------------------------------------------------------------------
# After a kill: the file is sound, and it holds the rows before the run plus one per phase the run
# logged ("logged phase" follows the insert), plus at most $2 more (the exit flush's row). The checks
# read a copy of the files as the kill left them (write-ahead log included), so that the program's
# next start, not sqlite3, is the first to open the original.
check_after_kill() {  # run name, rows the flush may add
  local log="$WORK/$1.log" before=$ROWS logged got copy="$WORK/copy-$1"
  mkdir -p "$copy"
  cp "$DB"* "$copy/"
  logged=$(count_lines "$log" "logged phase")
  got=$(rows "$copy/corvane.db")
  [ "$(integrity "$copy/corvane.db")" = "ok" ]; check "$1: integrity check ok" $?
  { [ "$got" -ge $((before + logged)) ] && [ "$got" -le $((before + logged + $2)) ]; }
  check "$1: rows $got (before $before, logged $logged, flush may add $2)" $?
  # The run's rows, in order, are the phases it logged (then the flushed one, if any).
  local want have
  want=$(grep -Eo "(logged|flushed final) phase '[a-z]+'" "$log" | grep -Eo "'[a-z]+'" | tr -d "'" | paste -sd,)
  have=$(sqlite3 "$copy/corvane.db" "SELECT group_concat(phase) FROM (SELECT phase FROM phases ORDER BY id LIMIT -1 OFFSET $before);")
  { [ "$have" = "$want" ] || { [ "$2" -eq 1 ] && [ "$got" -eq $((before + logged + 1)) ] && [[ "$have" == "$want"* ]]; }; }
  check "$1: the run's rows are its logged phases ($have)" $?
  sqlite3 "$copy/corvane.db" "SELECT count(*) FROM phases WHERE duration != ended - started;" | grep -qx 0
  check "$1: row durations are ended minus started" $?
  ROWS=$got
}

run_crash() {
  start_x
  faults_home crash
  ROWS=0
  xdotool mousemove 400 300

  # 1. Mid-session: the user is present, nothing has finished yet.
  start_wiggle
  start_run "$WORK/mid.log" mid
  wait_line "$WORK/mid.log" "logging phases to $DB\$" 60; check "mid: ticker opened the database" $?
  sleep 3   # a few ticks of the session pass before the kill
  kill_now
  check_after_kill mid 0
  kill "$WPID" 2>/dev/null

  # 2. Right after a phase change: the user leaves, the session becomes a break, killed at once.
  start_run "$WORK/change.log" change
  wait_line "$WORK/change.log" "logging phases to $DB\$" 60; check "change: the next start opens the database" $?
  wait_line "$WORK/change.log" "logged phase 'active'" 90; check "change: session logged" $?
  kill_now
  check_after_kill change 0

  # 3. During the exit flush: SIGTERM with a break in progress, SIGKILL after a short delay.
  local delay
  # "none": the two signals back to back, which mostly lands before the flush has written.
  for delay in none 0 0.01 0.03 0.1 0.3; do
    local run="flush-$delay"
    start_run "$WORK/$run.log" "$run"
    wait_line "$WORK/$run.log" "logging phases to $DB\$" 60; check "$run: the next start opens the database" $?
    wait_line "$WORK/$run.log" "logged phase 'active'" 90; check "$run: session logged" $?
    # A break of at least a second, so that the exit flush has a row to write.
    wait_past_second_of "$WORK/$run.log" "logged phase 'active'"
    kill -TERM "$CPID"
    [ "$delay" = none ] || sleep "$delay"
    kill_now
    check_after_kill "$run" 1
    echo "  $run: flush line logged: $(count_lines "$WORK/$run.log" 'flushed final phase'), rows now $ROWS"
  done

  # 4. The next start works and a clean exit still records its phase.
  start_run "$WORK/last.log" last
  wait_line "$WORK/last.log" "logging phases to $DB\$" 60; check "last: the next start opens the database" $?
  wait_line "$WORK/last.log" "logged phase 'active'" 90; check "last: session logged" $?
  wait_past_second_of "$WORK/last.log" "logged phase 'active'"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "last: SIGTERM ends with exit code 0 (got $RC)" $?
  grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$WORK/last.log"; check "last: exit flush wrote the break" $?
  check_after_kill last 1
  ! grep -q "failed to log phase" "$WORK"/*.log; check "no failed insert logged" $?
}

# A run whose user is away (log $1, run name $2): the session becomes a break, SIGTERM ends the run,
# the exit flush writes the break, and the database at the path holds the two rows.
away_run_ok() {
  wait_line "$1" "logging phases to $DB\$" 60; check "$2: program started, logging phases" $?
  wait_line "$1" "logged phase 'active' \([0-9]+s\)" 90; check "$2: timer runs on (the session is a row)" $?
  wait_past_second_of "$1" "logged phase 'active'"   # the exit flush skips a phase of this second
  stop_program TERM
  [ "$RC" -eq 0 ]; check "$2: SIGTERM ends with exit code 0 (got $RC)" $?
  grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$1"; check "$2: exit flush wrote the break" $?
  [ "$(phases)" = "active,break" ]; check "$2: rows written ($(phases))" $?
}

# ---- corrupt-db -----------------------------------------------------------------------------------
# A damaged corvane.db in one run (log $1, run name $2, the damage as SQLite words it $3, the file's
# checksum $4 before the start): it is set aside once with every byte, the run's phases are rows of a
# fresh file at the path, and the widget reads today's totals throughout.
check_damaged_db_run() {
  local log=$1 run=$2 damage=$3 before=$4 aside
  wait_line "$log" "database: 'corvane\.db' is damaged \($damage\) — moved aside to 'corvane\.db\.corrupt-[0-9]+', starting a fresh one" 60
  check "$run: the damaged file is set aside (logged)" $?
  away_run_ok "$log" "$run"
  [ "$(integrity)" = "ok" ]; check "$run: the fresh file passes the integrity check" $?
  [ "$(count_lines "$log" "is damaged")" -eq 1 ]; check "$run: set aside once" $?
  aside=$(ls "$DATA" | grep -E '^corvane\.db\.corrupt-[0-9]+$')
  [ "$(printf '%s\n' "$aside" | grep -c .)" -eq 1 ] && [ "$(sha "$DATA/$aside")" = "$before" ]
  check "$run: the copy keeps every byte ($aside)" $?
  ! grep -Eq "DB open failed|failed to log phase|held|lost|stats: failed" "$log"
  check "$run: no failed open or write, nothing held or lost, today's totals read" $?
  grep -E "database: " "$log" | sed 's/^/  /'
}

run_corrupt_db() {
  start_x
  # Random bytes: not a database; set-up's statistics connection, the first to open it, sets it aside.
  faults_home corruptdb
  head -c 16384 /dev/urandom >"$DB"
  local before
  before=$(sha "$DB")
  start_run "$WORK/corruptdb.log" corruptdb
  check_damaged_db_run "$WORK/corruptdb.log" random-bytes "file is not a database" "$before"

  # A database of an earlier run whose table page is overwritten: it opens, and the ticker's first
  # write (the retention prune) finds the damage. The statistics connection, open on the damaged
  # file until then, follows to the fresh one.
  faults_home damagedpage
  sqlite3 "$DB" "PRAGMA journal_mode=WAL; CREATE TABLE phases (id INTEGER PRIMARY KEY AUTOINCREMENT,
                 phase TEXT NOT NULL, started INTEGER NOT NULL, ended INTEGER NOT NULL, duration INTEGER NOT NULL);
                 CREATE INDEX idx_phases_started ON phases(started);
                 WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
                 INSERT INTO phases (phase, started, ended, duration) SELECT 'active', i * 100, i * 100 + 50, 50 FROM n;" >/dev/null
  local root size
  root=$(sqlite3 "$DB" "SELECT rootpage FROM sqlite_master WHERE name = 'phases';")
  size=$(sqlite3 "$DB" "PRAGMA page_size;")
  head -c "$size" /dev/zero | tr '\0' '\377' | dd of="$DB" bs="$size" seek=$((root - 1)) conv=notrunc 2>/dev/null
  ! sqlite3 "$DB" "SELECT sum(duration) FROM phases;" >/dev/null 2>&1; check "damaged-page: the table cannot be read" $?
  before=$(sha "$DB")
  start_run "$WORK/damagedpage.log" damagedpage
  check_damaged_db_run "$WORK/damagedpage.log" damaged-page "database disk image is malformed" "$before"
  grep -q "database: 'corvane.db' was replaced — opening the file now in its place" "$WORK/damagedpage.log"
  check "damaged-page: the statistics connection followed to the fresh file" $?
  local aside
  aside=$(ls "$DATA" | grep -E '^corvane\.db\.corrupt-[0-9]+$')
  [ -e "$DATA/$aside-wal" ] && [ -e "$DATA/$aside-shm" ]; check "damaged-page: its -wal and -shm went along" $?
  [ "$(sqlite3 "$DATA/$aside" "SELECT count(*) FROM sqlite_master WHERE name = 'phases';")" = 1 ]
  check "damaged-page: the copy opens as it was" $?
}

# ---- removed-db -----------------------------------------------------------------------------------
# corvane.db removed while the program runs, between two phase endings: alone (its -wal and -shm
# left behind, as deleting the one file does) and with them. The next phase ending notices it, opens
# the path again and writes there: every phase logged from then on, and the exit flush's, is a row
# of the file at the path, and the widget's totals come from that file too.
run_removed_db() {
  start_x
  local variant log removed
  for variant in alone with-wal-and-shm; do
    faults_home "removed-$variant"
    log="$WORK/removed-$variant.log"
    start_wiggle
    start_run "$log" "removed-$variant"
    wait_line "$log" "logging phases to $DB\$" 60; check "$variant: ticker opened the database" $?
    stop_wiggle
    wait_line "$log" "logged phase 'active'" 60; check "$variant: the session is a row (the user left)" $?
    if [ "$variant" = alone ]; then rm -f "$DB"; else rm -f "$DB" "$DB-wal" "$DB-shm"; fi
    removed=$(count_lines "$log" "logged phase")
    come_back
    wait_line "$log" "database: 'corvane.db' was removed — opening it again" 60
    check "$variant: the removal is noticed at the next phase ending" $?
    wait_count "$log" "logged phase 'break'" 1 10; check "$variant: the break is logged" $?
    stop_wiggle
    wait_count "$log" "logged phase 'active'" 2 60; check "$variant: the next session is logged" $?
    wait_past_second_of "$log" "logged phase 'active'"
    stop_program TERM
    [ "$RC" -eq 0 ]; check "$variant: SIGTERM ends with exit code 0 (got $RC)" $?
    # What the log says was written after the removal is what the file at the path holds.
    local want
    want=$(grep -E "(logged|flushed final) phase '[a-z]+'" "$log" | tail -n +$((removed + 1)) |
      grep -Eo "'[a-z]+'" | tr -d "'" | paste -sd,)
    [ "$want" = "break,active,break" ] && [ "$(phases)" = "$want" ]
    check "$variant: the file at the path holds every phase logged since the removal ($(phases))" $?
    [ "$(integrity)" = "ok" ]; check "$variant: integrity check ok" $?
    grep -q "database: 'corvane.db' was replaced — opening the file now in its place" "$log"
    check "$variant: the statistics connection followed to the new file" $?
    ! grep -Eq "failed to log phase|held|lost|stats: failed" "$log"; check "$variant: no failed write, nothing held or lost" $?
    grep -E "database: " "$log" | sed 's/^/  /'
  done
}

# ---- corrupt-settings -----------------------------------------------------------------------------
run_corrupt_settings() {
  start_x
  local run fault
  for run in broken deep; do
    faults_home "settings-$run"
    if [ "$run" = broken ]; then
      printf '{"activeMin": 1, "idleSecs": 5,\n\xff\xfe broken' >"$SETTINGS"
      fault="is not valid UTF-8 at byte 33"
    else
      # Hand-edited, valid JSON, but nested deep enough to exhaust a stack that walks it.
      python3 -c 'import sys; n=100000; sys.stdout.write("{\"activeMin\": " + "["*n + "1" + "]"*n + ", \"idleSecs\": 5}")' >"$SETTINGS"
      fault="is nested too deeply"
    fi
    local before
    before=$(sha "$SETTINGS")
    local log="$WORK/settings-$run.log"
    start_run "$log" "settings-$run"
    wait_line "$log" "logging phases to $DB\$" 60; check "$run: program started" $?
    wait_line "$log" "store: 'settings.json' $fault — moved aside to 'settings.json.corrupt-[0-9]+', starting empty" 60
    check "$run: settings moved aside (logged)" $?
    local aside
    aside=$(ls "$DATA" | grep -E '^settings\.json\.corrupt-[0-9]+$' | head -n 1)
    [ -n "$aside" ] && [ "$(sha "$DATA/$aside")" = "$before" ]; check "$run: the moved file keeps every byte ($aside)" $?
    # The defaults hold: with the 180 s idle threshold an absent user is still in the session after
    # 8 s, where the file's 5 s would have started a break. The time must pass.
    sleep 8
    ! grep -q "logged phase" "$log"; check "$run: defaults in force (no break after 8 s away)" $?
    xdotool search --name "^Corvane" >/dev/null 2>&1; check "$run: a Corvane window is shown" $?
    if [ -e "$SETTINGS" ]; then
      python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert isinstance(d, dict)' "$SETTINGS"
      check "$run: a settings.json written since is a JSON object" $?
    fi
    kill -0 "$CPID"; check "$run: program still running" $?
    stop_program TERM
    [ "$RC" -eq 0 ]; check "$run: SIGTERM ends with exit code 0 (got $RC)" $?
    grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$log"; check "$run: exit flush wrote the session" $?
  done
}

# ---- closed-streams -------------------------------------------------------------------------------
# Started as `corvane 2>&-`: the next descriptor the program opens would take number 2, and the log
# written to "standard error" would land in it.
# The user stays present, so that each run's phase is the session begun at its start.
run_closed_streams() {
  start_x
  start_wiggle
  local run
  for run in no-stderr no-stderr-debug none; do
    faults_home "$run"
    local log="$WORK/$run.log"
    case $run in
      no-stderr) "$CORVANE" 2>&- >"$WORK/$run.out" & ;;
      no-stderr-debug) "$CORVANE" --debug "$log" 2>&- >"$WORK/$run.out" & ;;
      none) "$CORVANE" --debug "$log" <&- >&- 2>&- & ;;
    esac
    CPID=$!
    PIDS+=("$CPID")
    find_window "$MAIN_TITLE" 60; check "$run: the widget shows" $?
    # The session's start is taken in set-up, just before it creates corvane.db; the window may be
    # mapped earlier, so the file, not the window, dates the session. The exit flush skips a phase
    # that began in its own second.
    wait_for 60 test -s "$DB"; check "$run: set-up created the database" $?
    wait_after_second "$(date +%s)"
    stop_program TERM
    [ "$RC" -eq 0 ]; check "$run: SIGTERM ends with exit code 0 (got $RC)" $?
    [ "$(sqlite3 "$DB" "SELECT count(*) FROM phases;" 2>/dev/null)" -ge 1 ]
    check "$run: the run's phases are in the database" $?
    if [ "$run" != no-stderr ]; then
      grep -q "debug logging enabled -> $log" "$log" && grep -Eq "flushed final phase '[a-z]+'" "$log"
      check "$run: the debug file has the run's lines" $?
      [ -z "$(cut -c1-400 "$log" | sort | uniq -d)" ]; check "$run: no line written twice" $?
    fi
  done
}

# ---- early-signal ---------------------------------------------------------------------------------
# SIGTERM at points of start-up before the set-up hook runs: right after the first log line, and
# right after the environment report, before the shell is built.
run_early_signal() {
  local point n=0
  start_x
  for point in "debug logging enabled" "environment: linux-session"; do
    n=$((n + 1))
    faults_home "early-$n"
    local log="$WORK/early-$n.log"
    start_run "$log" "early-$n"
    wait_line "$log" "$point" 60; check "'$point' logged" $?
    stop_program TERM
    [ "$RC" -eq 0 ]; check "SIGTERM after '$point' ends with exit code 0 (got $RC)" $?
    grep -q "session end: SIGTERM — exiting" "$log"; check "  and is logged" $?
  done
}

# ---- debug-log ------------------------------------------------------------------------------------
# The program logs to standard error as well; there the lines show it running on.
run_debug_log() {
  start_x

  # A full device: every write fails with ENOSPC.
  faults_home devfull
  start_run /dev/full devfull
  away_run_ok "$ERR" devfull
  grep -Eq "debug logging enabled -> /dev/full" "$ERR"; check "devfull: debug file accepted" $?
  ! grep -Eiq "no space|could not" "$ERR"; check "devfull: failed writes are silent" $?

  local mnt="$WORK/small"
  mkdir -p "$mnt"
  if ! mount -t tmpfs -o size=64k tmpfs "$mnt" 2>"$WORK/mount.err"; then
    echo "SKIP full and read-only file systems: cannot mount a tmpfs ($(cat "$WORK/mount.err"))"
  else
    MOUNTS+=("$mnt")
    # A file system that fills up while the program runs.
    faults_home fills
    start_run "$mnt/debug.log" fills
    wait_line "$mnt/debug.log" "logging phases to $DB\$" 60; check "fills: debug file written at first" $?
    dd if=/dev/zero of="$mnt/filler" bs=4k >/dev/null 2>&1
    yes "padding the debug file's last page" >>"$mnt/debug.log" 2>/dev/null  # ends at ENOSPC
    ! dd if=/dev/zero of="$mnt/probe" bs=1k count=1 2>/dev/null; check "fills: the file system is full" $?
    local size
    size=$(stat -c %s "$mnt/debug.log")
    away_run_ok "$ERR" fills
    [ "$(stat -c %s "$mnt/debug.log")" -eq "$size" ]; check "fills: lines dropped once full" $?
    ! grep -Eiq "no space" "$ERR"; check "fills: failed writes are silent" $?
    rm -f "$mnt/filler" "$mnt/probe"

    # A read-only file system: the debug file exists but cannot be opened for writing.
    : >"$mnt/debug.log"
    if mount -o remount,ro "$mnt" 2>"$WORK/mount.err"; then
      faults_home readonly
      start_run "$mnt/debug.log" readonly
      wait_line "$ERR" "--debug: could not open log file '$mnt/debug.log': Read-only file system" 60
      check "readonly: failure to open reported once on standard error" $?
      away_run_ok "$ERR" readonly
      [ ! -s "$mnt/debug.log" ]; check "readonly: nothing written" $?
    else
      echo "SKIP read-only file system: cannot remount read-only ($(cat "$WORK/mount.err"))"
    fi
  fi
}

# ---- held-lock and full-disk -------------------------------------------------------------------------
# The lines that name a phase and its length, as "phase:seconds" in the order logged: written
# ("logged phase"), held ("phase ... ended — held"), flushed at exit.
phase_lines() {
  sed -nE "s/.*\] (logged phase|phase|flushed final phase) '([a-z]+)' \((-?[0-9]+)s\).*/\2:\3/p" "$1" | paste -sd,
}

# After a run with held rows (log $1, expected phases $2, the time $3 before the program started):
# every phase named in the log is a row, in that order, with the length the log gave it; each row
# starts where the one before it ended; the first began after the program started.
check_rows_in_order() {
  local have
  have=$(sqlite3 "$DB" "SELECT group_concat(phase || ':' || duration) FROM (SELECT * FROM phases ORDER BY id);")
  [ "$have" = "$(phase_lines "$1")" ]; check "every phase in the log is a row, in order, with its length ($have)" $?
  [ "$(phases)" = "$2" ]; check "the rows are $2" $?
  sqlite3 "$DB" "SELECT count(*) FROM phases a JOIN phases b ON b.id = a.id + 1 WHERE b.started != a.ended
                 OR a.duration != a.ended - a.started OR b.duration != b.ended - b.started;" | grep -qx 0
  check "each row starts where the one before it ended; durations are ended minus started" $?
  [ "$(sqlite3 "$DB" "SELECT min(started) FROM phases;")" -ge "$3" ]; check "the first row begins at the program's start" $?
}

# The $3 rows from id $1 on ended at or before the second $2, when their write became possible: they
# hold the times of their own phases, not those of the later write that took them along.
check_ended_before() {
  [ "$(sqlite3 "$DB" "SELECT count(*) FROM phases WHERE id >= $1 AND id < $1 + $3 AND ended <= $2;")" -eq "$3" ]
  check "the $3 held row(s) from id $1 keep their own end times (before $2)" $?
}

# The user comes back (a small move, then present) or leaves (no more input).
come_back() { xdotool mousemove_relative 5 5; start_wiggle; }

run_held_lock() {
  start_x
  faults_home lock
  local log="$WORK/lock.log" t0
  t0=$(date +%s)
  start_wiggle   # present until the lock is held
  start_run "$log" lock
  wait_line "$log" "logging phases to $DB\$" 30; check "ticker opened the database" $?
  lock_db; check "another program holds the write lock" $?

  # The session ends while the lock is held: its insert waits out the busy time-out and is held.
  stop_wiggle
  wait_line "$log" "phase 'active' \([0-9]+s\) ended — held for the next write \(1 held\)" 60
  check "session held while the file is locked" $?
  grep -q "failed to log phase: database is locked" "$log"; check "the failed insert is logged" $?
  # The break ends while the lock is still held: held after the session.
  come_back
  wait_line "$log" "phase 'break' \([0-9]+s\) ended — held for the next write \(2 held\)" 60
  check "break held after the session" $?
  unlock_db; check "the lock is released" $?
  local released
  released=$(date +%s)
  [ "$(sqlite3 "$DB" "SELECT count(*) FROM phases;")" -eq 0 ]; check "nothing written while the lock was held" $?

  # The next phase ending writes the held rows first, then its own.
  stop_wiggle
  wait_line "$log" "wrote 2 held phase row\(s\)" 40; check "the held rows are written with the next insert" $?
  wait_line "$log" "logged phase 'active'" 5; check "and the new phase after them" $?
  check_ended_before 1 "$released" 2

  # Held again, and this time written by the exit flush together with the phase in progress.
  lock_db; check "the write lock is held again" $?
  come_back
  wait_line "$log" "phase 'break' \([0-9]+s\) ended — held for the next write \(1 held\)" 60
  check "break held again" $?
  unlock_db; check "the lock is released again" $?
  released=$(date +%s)
  wait_past_second_of "$log" "ended — held for the next write \(1 held\)"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
  grep -q "wrote 1 held phase row(s)" "$log"; check "the exit flush writes the held row" $?
  grep -Eq "flushed final phase 'active' \([0-9]+s\) on exit" "$log"; check "and the final phase after it" $?
  check_ended_before 4 "$released" 1
  check_rows_in_order "$log" "active,break,active,break,active" "$t0"
  ! grep -q "lost\|dropped" "$log"; check "no row lost or dropped" $?
}

run_full_disk() {
  start_x
  faults_home full
  # The data folder is a small file system of its own; the settings file goes in after the mount.
  if ! mount -t tmpfs -o size=512k tmpfs "$DATA" 2>"$WORK/mount.err"; then
    echo "SKIP full-disk: cannot mount a tmpfs ($(cat "$WORK/mount.err"))"
    exit $SKIPPED
  fi
  MOUNTS+=("$DATA")
  printf '%s\n' "$E2E_SETTINGS" >"$SETTINGS"
  local log="$WORK/full.log" t0
  t0=$(date +%s)
  start_wiggle
  start_run "$log" full
  wait_line "$log" "logging phases to $DB\$" 30; check "ticker opened the database" $?
  find_window "$MAIN_TITLE" 30; check "the widget shows" $?
  dd if=/dev/zero of="$DATA/filler" bs=4k >/dev/null 2>&1
  ! dd if=/dev/zero of="$DATA/probe" bs=1k count=1 2>/dev/null; check "the file system is full" $?
  rm -f "$DATA/probe"

  stop_wiggle
  wait_line "$log" "phase 'active' \([0-9]+s\) ended — held for the next write \(1 held\)" 60
  check "session held while the disk is full" $?
  grep -q "failed to log phase: database or disk is full" "$log"; check "the failed insert is logged" $?
  come_back
  wait_line "$log" "phase 'break' \([0-9]+s\) ended — held for the next write \(2 held\)" 60
  check "break held after the session" $?

  rm -f "$DATA/filler"
  local freed
  freed=$(date +%s)
  stop_wiggle
  wait_line "$log" "wrote 2 held phase row\(s\)" 40; check "space is free: the held rows are written" $?
  wait_line "$log" "logged phase 'active'" 5; check "and the new phase after them" $?
  check_ended_before 1 "$freed" 2
  wait_past_second_of "$log" "logged phase 'active'"
  stop_program TERM
  [ "$RC" -eq 0 ]; check "SIGTERM ends with exit code 0 (got $RC)" $?
  grep -Eq "flushed final phase 'break' \([0-9]+s\) on exit" "$log"; check "the exit flush writes the break" $?
  check_rows_in_order "$log" "active,break,active,break" "$t0"
  [ "$(integrity)" = "ok" ]; check "integrity check ok" $?
}

case "$CASE" in
  crash) run_crash ;;
  corrupt-db) run_corrupt_db ;;
  removed-db) run_removed_db ;;
  corrupt-settings) run_corrupt_settings ;;
  debug-log) run_debug_log ;;
  closed-streams) run_closed_streams ;;
  early-signal) run_early_signal ;;
  held-lock) run_held_lock ;;
  full-disk) run_full_disk ;;
  *) echo "unknown case $CASE"; exit 2 ;;
esac

if [ "$FAILS" -ne 0 ]; then
  for f in "$WORK"/*.log "$WORK"/*.err; do
    [ -s "$f" ] || continue
    echo "---- $(basename "$f")"
    tail -25 "$f"
  done
fi
[ "$FAILS" -eq 0 ]
