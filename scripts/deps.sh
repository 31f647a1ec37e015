#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on a fresh Debian 12 machine.
# Idempotent: packages already present are not fetched again. Run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake pkg-config git
  # core libraries
  libsqlite3-dev sqlite3 nlohmann-json3-dev libbrotli-dev
  # build-time generators: icon rendering and PNG reading
  librsvg2-bin libpng-dev
  # window shell and idle time (X11, the session bus through GIO, ext-idle-notify-v1 on Wayland)
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxss-dev libwayland-dev wayland-protocols
  # tests
  libgtest-dev libgmock-dev xvfb xdotool x11-utils xauth dbus-x11 imagemagick
  openbox wmctrl python3
  # the fonts a Debian desktop draws the pages in (GNOME's Cantarell, the DejaVu fallback), the
  # launcher check and the launcher start of the install test
  fonts-cantarell fonts-dejavu-core desktop-file-utils libglib2.0-bin
  # Wayland tests: headless Mutter and KWin with their input helpers, Xwayland, a private bus
  mutter kwin-wayland plasma-wayland-protocols xwayland dbus python3-gi
  clang libclang-rt-14-dev
  # page tests
  chromium nodejs
  # Windows build and its tests; tclsh generates SQLite's single-file source from Debian's
  # source package, which scripts/fetch-windows-sources.sh fetches
  g++-mingw-w64-x86-64 wine wine64 tcl
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq npm
fi

# Debian's sources of SQLite and Brotli for the Windows build, fetched once into a cache folder
# outside the work tree (at the versions of the libraries installed above).
scripts/fetch-windows-sources.sh >/dev/null

# npm packages of the page tests (locked in tests/web/package-lock.json).
if [ -f tests/web/package.json ]; then
  if [ ! -d tests/web/node_modules ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
