#!/usr/bin/env bash
# Builds the Windows target with mingw-w64 (cmake/mingw-w64.cmake) in its own build folder and runs
# its tests under Wine, in a temporary Wine prefix that is removed afterwards. The cross build takes
# SQLite and Brotli from Debian's source packages (scripts/fetch-windows-sources.sh, a no-op once
# they are in its cache) and runs the build-time generators of a native build of tools/, made first
# in a folder of its own. mingw-w64, Wine and tclsh come from scripts/deps.sh; when they are missing
# this script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver rsvg-convert tclsh; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "test-windows: '$tool' is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

SOURCES=$(scripts/fetch-windows-sources.sh)

BUILD=${CORVANE_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
JOBS=${CORVANE_JOBS:-$(nproc)}
HOST_TOOLS=$BUILD/host-tools
cmake -S . -B "$HOST_TOOLS" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$HOST_TOOLS" -j"$JOBS" --target corvane_embed_assets corvane_embed_config corvane_embed_icon
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON \
      -DCORVANE_HOST_TOOLS="$HOST_TOOLS/corvane-host-tools.cmake" -DCORVANE_WINDOWS_SOURCES="$SOURCES" >/dev/null
cmake --build "$BUILD" -j"$JOBS"

# A prefix of our own: the tests write to its registry (HKEY_CURRENT_USER) and its user folders.
WINE_TMP=$(mktemp -d /tmp/corvane-wine.XXXXXX)
export WINEPREFIX="$WINE_TMP/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$WINE_TMP/home"
mkdir -p "$HOME"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINE_TMP"
}
trap cleanup EXIT

# Create the prefix once (the first start takes several seconds) and keep one wine server running
# for the whole test run, so that every test program starts quickly.
echo "test-windows: creating the Wine prefix"
timeout 180 wineboot -i >/dev/null 2>&1
# No X display is needed: Wine's null graphics driver gives real (never shown) windows, which the
# single-instance tests use. The prefix's processes restart with it.
timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 &
# Start the prefix's background services now, with no pipe of ours open: started later from a test
# they would inherit ctest's output pipe and keep it open after the test has ended.
timeout 120 wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 120
