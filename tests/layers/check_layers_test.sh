#!/usr/bin/env bash
# The layer checker (scripts/check-layers.sh) against a small tree of its own: each kind of wrong
# include is reported with its file and line, an include that points down passes, and a clean tree
# passes as a whole. Usage: check_layers_test.sh <checker>
set -uo pipefail
CHECK=$1
WORK=$(mktemp -d /tmp/corvane-layers-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FAILS=0
check() {  # name, condition result (0 = pass)
  if [ "$2" -eq 0 ]; then echo "PASS $1"; else echo "FAIL $1"; FAILS=$((FAILS + 1)); fi
}
put() {  # path below the tree, lines of the file
  mkdir -p "$(dirname "$WORK/$1")"
  local path=$1
  shift
  printf '%s\n' "$@" >"$WORK/$path"
}

put clean/util/result.h '#include <string>'
put clean/platform/linux/clock_linux.cpp '#include "platform/clock.h"' '#include "util/result.h"'
put clean/shell/gtk/gtk_app.cpp '#include <gtk/gtk.h>' '#include "shell/shell.h"' \
  '#include "platform/fatal_stop.h"'
put clean/app/main.cpp '#include "app/startup.h"' '#include "shell/plugins/store_plugin.h"' \
  '#include "timer/clock.h"'
out=$("$CHECK" "$WORK/clean")
check "a tree whose includes point down passes ($out)" $?

put bad/util/guarded.h '#include "util/result.h"' '#include "app/program_state.h"'
put bad/shell/plugins/store_plugin.cpp '#include "shell/shell.h"' '#include "timer/clock.h"'
put bad/shell/gtk/gtk_window.cpp '#include "shell/plugins/store_plugin.h"'
put bad/platform/linux/session_end_linux.cpp '#include "util/result.h"' '  #  include <gdk/gdkx.h>'
put bad/db/phase_log.cpp '#include "nowhere/thing.h"'
put bad/gadgets/gadget.h '#include "util/result.h"'
out=$("$CHECK" "$WORK/bad")
rc=$?
[ "$rc" -ne 0 ] ; check "a tree with wrong includes fails (rc=$rc)" $?
has() { grep -qF -- "$1" <<<"$out"; }
has 'bad/util/guarded.h:2: util (rank 0) includes "app/program_state.h" of app (rank 6)'
check "an upward include is named" $?
has 'bad/shell/plugins/store_plugin.cpp:2: shell/plugins (rank 5) includes "timer/clock.h" of timer (rank 5)'
check "a sibling include is named" $?
has 'bad/shell/gtk/gtk_window.cpp:1: shell/gtk (rank 5) includes "shell/plugins/store_plugin.h"'
check "the shell's backend and plug-ins do not see each other" $?
has 'bad/platform/linux/session_end_linux.cpp:2: toolkit header outside the shell'
check "a toolkit header in the platform layer is named" $?
has 'bad/db/phase_log.cpp:1: includes "nowhere/thing.h", which is in no folder'
check "an include of an unknown folder is named" $?
has 'bad/gadgets/gadget.h: the folder is not in the rank table'
check "a folder missing from the table is named" $?
has 'layers: 6 violation(s)'
check "every violation is counted once" $?
! has 'guarded.h:1:'
check "an include of the own folder passes" $?

[ "$FAILS" -eq 0 ]
