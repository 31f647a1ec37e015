#!/bin/sh
# ctest's emulator for the Windows build: runs a test program under Wine ("$1" is the wine to use,
# the rest the program and its arguments). About one run in twenty of a fresh Wine prefix's test
# suite saw Wine's loader end with code 1 within a few milliseconds, before the program had written
# anything; a test program always writes its first line at once, so a run that failed without any
# output never reached the program and is started again (twice at most), with a line that says so.
# Any run that wrote something keeps its code and output, whatever they are.
wine=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/corvane-wine-run.XXXXXX") || exit 1
err=$(mktemp "${TMPDIR:-/tmp}/corvane-wine-run.XXXXXX") || { rm -f "$out"; exit 1; }
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  "$wine" "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -ge 3 ]; then break; fi
  echo "wine-run: wine ended with code $rc before the program wrote anything (attempt $attempt) — starting it again" >&2
  attempt=$((attempt + 1))
done
cat "$out"
cat "$err" >&2
exit "$rc"
