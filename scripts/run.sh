#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Extra arguments go to the program
# (for example: scripts/run.sh --debug /tmp/corvane.log). Without a desktop session the program
# runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${CORVANE_BUILD_DIR:-$(pwd)/build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"${CORVANE_JOBS:-$(nproc)}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/corvane" "$@"
fi
exec "$BUILD/corvane" "$@"
