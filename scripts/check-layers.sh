#!/usr/bin/env bash
# Checks that the include graph of src/ points one way. Every folder of src/ has a rank below; a
# file may include headers of its own folder and of folders of a lower rank only, so folders of
# the same rank never see each other. Only the shell's GTK backend may include the window
# toolkit's headers (gtk/, gdk/, webkit2/). Prints each violation and fails when there is one.
# Run by ctest (test "layers"); usage: scripts/check-layers.sh [src folder, default src]
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=${1:-src}

# rank  folder          what it holds
RANKS="
0       util            result values, breakable locks, the UTF-8 check, build facts
1       platform        one interface header per OS service (linux/ and windows/ twins)
2       log             the log-line writer
3       app_context     the compiled-in configuration, pages and permission table
4       shell           the toolkit-free window shell
5       shell/gtk       the shell's GTK + WebKitGTK backend
5       shell/plugins   the shell's plug-ins
5       timer           the timer record and step, the snapshot, the clock
5       db              the statistics store
6       app             start-up, set-up, ticker, window tasks, page commands
"

declare -A rank
while read -r r folder _; do
  [ -n "${r:-}" ] && rank[$folder]=$r
done <<<"$RANKS"

# The folder of a path below src/: the longest folder of the table that contains it.
folder_of() {
  local path=$1 best=""
  for folder in "${!rank[@]}"; do
    case "$path" in
      "$folder"/*) [ ${#folder} -gt ${#best} ] && best=$folder ;;
    esac
  done
  printf '%s' "$best"
}

violations=0
report() {
  echo "layers: $1"
  violations=$((violations + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$SRC"/}
  from=$(folder_of "$rel")
  if [ -z "$from" ]; then
    report "$file: the folder is not in the rank table of scripts/check-layers.sh"
    continue
  fi
  while IFS=: read -r line header; do
    [[ $header == */* ]] || continue  # a header beside the file, in its own folder
    to=$(folder_of "$header")
    if [ -z "$to" ]; then
      report "$file:$line: includes \"$header\", which is in no folder of the rank table"
    elif [ "$to" != "$from" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      report "$file:$line: $from (rank ${rank[$from]}) includes \"$header\" of $to (rank ${rank[$to]})"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
  if [ "$from" != shell/gtk ]; then
    while IFS=: read -r line text; do
      report "$file:$line: toolkit header outside the shell's GTK backend: $text"
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|webkit2)/' "$file" || true)
  fi
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0)

if [ "$violations" -gt 0 ]; then
  echo "layers: $violations violation(s)"
  exit 1
fi
echo "layers: every include of $SRC points down"
