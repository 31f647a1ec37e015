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

# One awk pass over every file: each line that includes a header is judged against the table; awk
# prints one line per violation and the shell counts them.
out=$(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0 |
  xargs -0 -r awk -v src="$SRC" -v table="$RANKS" '
    # The folder of a path below src/: the longest folder of the table that contains it.
    function folder_of(path,    f, best) {
      best = ""
      for (f in rank)
        if (substr(path, 1, length(f) + 1) == f "/" && length(f) > length(best)) best = f
      return best
    }
    BEGIN {
      n = split(table, rows, "\n")
      for (i = 1; i <= n; i++)
        if (split(rows[i], field, " ") >= 2) rank[field[2]] = field[1] + 0
    }
    BEGIN {  # every file, empty ones included, lies in a folder of the table
      for (i = 1; i < ARGC; i++)
        if (folder_of(substr(ARGV[i], length(src) + 2)) == "")
          print ARGV[i] ": the folder is not in the rank table of scripts/check-layers.sh"
    }
    FNR == 1 { from = folder_of(substr(FILENAME, length(src) + 2)) }
    from == "" { next }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
      header = $0
      sub(/^[^"]*"/, "", header)
      sub(/".*/, "", header)
      if (index(header, "/") == 0) next  # a header beside the file, in its own folder
      to = folder_of(header)
      if (to == "")
        print FILENAME ":" FNR ": includes \"" header "\", which is in no folder of the rank table"
      else if (to != from && rank[to] >= rank[from])
        print FILENAME ":" FNR ": " from " (rank " rank[from] ") includes \"" header "\" of " to " (rank " rank[to] ")"
      next
    }
    from != "shell/gtk" && /^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|webkit2)\// {
      print FILENAME ":" FNR ": toolkit header outside the shell'"'"'s GTK backend: " $0
    }')

if [ -n "$out" ]; then
  printf '%s\n' "$out" | sed 's/^/layers: /'
  echo "layers: $(printf '%s\n' "$out" | wc -l) violation(s)"
  exit 1
fi
echo "layers: every include of $SRC points down"
