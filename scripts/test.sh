#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (ctest is the umbrella).
# Tests run with temporary XDG folders; nothing touches the real user's files.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/deps.sh

BUILD=${CORVANE_BUILD_DIR:-$ROOT/build}
JOBS=${CORVANE_JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS"

# Keep every test away from the real home.
TMP_HOME=$(mktemp -d /tmp/corvane-test-home.XXXXXX)
trap 'rm -rf "$TMP_HOME"' EXIT
export HOME="$TMP_HOME/home" XDG_DATA_HOME="$TMP_HOME/data" XDG_CONFIG_HOME="$TMP_HOME/config" \
       XDG_RUNTIME_DIR="$TMP_HOME/runtime" XDG_CACHE_HOME="$TMP_HOME/cache" WINEPREFIX="$TMP_HOME/wine"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"

# Extra builds that the test command also covers (each script exits 0 when it has nothing to do).
for extra in scripts/test-sanitizers.sh scripts/test-windows.sh; do
  if [ -x "$extra" ]; then "$extra"; fi
done
