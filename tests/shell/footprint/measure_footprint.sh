#!/usr/bin/env bash
# Measures the shell's footprint: starts Xvfb, runs shell_footprint with 1 or 2 windows for
# SECONDS (default 45), then prints the PSS of the whole process tree (UI, web and network
# processes, from /proc/<pid>/smaps_rollup) and the CPU time used. Usage:
#   measure_footprint.sh <shell_footprint> <ring.html> <windows> [seconds]
set -euo pipefail
APP=$1; PAGE=$2; WINDOWS=$3; SECONDS_TO_RUN=${4:-45}
WORK=$(mktemp -d /tmp/corvane-footprint.XXXXXX)
export HOME="$WORK" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" \
       XDG_RUNTIME_DIR="$WORK/runtime" NO_AT_BRIDGE=1
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
for n in $(seq 150 199); do [ ! -e "/tmp/.X$n-lock" ] && { D=$n; break; }; done
Xvfb ":$D" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & XPID=$!
export DISPLAY=":$D"
sleep 1
"$APP" "$PAGE" "$WINDOWS" >/dev/null 2>&1 & PID=$!
sleep "$SECONDS_TO_RUN"
tree() { echo "$1"; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done; }
total=0; procs=0; ticks=0
for p in $(tree "$PID"); do
  pss=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
  total=$((total + pss)); procs=$((procs + 1))
  t=$(awk '{print $14 + $15}' /proc/"$p"/stat 2>/dev/null || echo 0); ticks=$((ticks + t))
done
echo "windows=$WINDOWS processes=$procs pss_total_kb=$total cpu_seconds=$(awk -v t="$ticks" -v h="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / h}')"
kill "$PID" "$XPID" 2>/dev/null || true
rm -rf "$WORK"
