#!/usr/bin/env bash
# Fetches Debian's source packages of SQLite and Brotli, which the Windows build compiles with
# mingw-w64, and unpacks them once into a cache folder outside the work tree:
# ${CORVANE_DEPS_CACHE:-/var/cache/corvane-deps}/windows-sources/<package>. Prints that
# windows-sources folder on standard output (everything else goes to standard error).
#
# Each package is taken at the Debian version of the library the Linux build links (the source
# version of the installed -dev package, see scripts/deps.sh), so both builds compile the same
# sources; that version must carry the upstream version named below, the one the Windows build is
# made and tested with. apt checks every downloaded file against the archive's signed source index,
# dpkg-source checks the tarballs against the .dsc, and this script checks the unpacked tree's own
# version. (dpkg-source also warns that it cannot check the maintainer's signature on the .dsc: the
# trust comes from the archive's index, as for every package apt installs.) apt works from a private state folder with deb-src entries derived at run time from the
# machine's own apt sources, so the system's package lists and caches are left untouched.
set -euo pipefail

# <source package> <installed -dev package of the Linux build> <upstream version>
PACKAGES=(
  "sqlite3 libsqlite3-dev 3.40.1"
  "brotli libbrotli-dev 1.0.9"
)

CACHE=${CORVANE_DEPS_CACHE:-/var/cache/corvane-deps}
DEST=$CACHE/windows-sources

fail() { echo "fetch-windows-sources: $*" >&2; exit 1; }

# The upstream version inside an unpacked tree, read from the file the project itself keeps it in.
tree_version() {
  local name=$1 dir=$2
  case $name in
    sqlite3) tr -d '[:space:]' <"$dir/VERSION" ;;
    brotli)
      # BROTLI_VERSION is (major << 24) | (minor << 12) | patch, in hexadecimal.
      local hex
      hex=$(sed -n 's/^#define BROTLI_VERSION \(0x[0-9A-Fa-f]*\).*/\1/p' "$dir/c/common/version.h")
      [ -n "$hex" ] || return 1
      echo "$(( hex >> 24 )).$(( (hex >> 12) & 0xFFF )).$(( hex & 0xFFF ))" ;;
    *) return 1 ;;
  esac
}

# The Debian version to fetch for one package: the source version of its installed -dev package.
wanted_version() {
  local dev=$1
  dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null ||
    fail "$dev is not installed (scripts/deps.sh installs it)"
}

is_current() {
  local name=$1 version=$2
  [ -d "$DEST/$name" ] && [ -f "$DEST/$name.version" ] && [ "$(cat "$DEST/$name.version")" = "$version" ]
}

# Fast path: everything already unpacked at the wanted versions.
missing=()
for entry in "${PACKAGES[@]}"; do
  read -r name dev upstream <<<"$entry"
  version=$(wanted_version "$dev")
  plain=${version#*:}
  [ "${plain%-*}" = "$upstream" ] ||
    fail "the Linux build's $name is $version; the Windows build expects upstream version $upstream"
  is_current "$name" "$version" || missing+=("$name=$version")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "$DEST"
  exit 0
fi

# Writing to the cache needs its folder to be writable (root for the default one).
mkdir -p "$DEST" 2>/dev/null || true
if [ ! -w "$DEST" ]; then
  [ "$(id -u)" -ne 0 ] || fail "cannot write to $DEST"
  exec sudo env "CORVANE_DEPS_CACHE=$CACHE" "$0" "$@"
fi

# One fetch at a time: other checkouts on the same machine share the cache.
exec 9>"$DEST/.lock"
flock 9

# Private apt configuration: deb-src entries made from the machine's deb entries (deb822 files in
# sources.list.d, one-line entries in sources.list and sources.list.d/*.list), and lists, caches and
# locks of our own.
APT_DIR=$CACHE/apt
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/sources.d"
shopt -s nullglob
deb822=(/etc/apt/sources.list.d/*.sources)
oneline=(/etc/apt/sources.list.d/*.list)
[ -f /etc/apt/sources.list ] && oneline=(/etc/apt/sources.list "${oneline[@]}")
shopt -u nullglob
: >"$APT_DIR/sources.d/machine.sources"
if [ "${#deb822[@]}" -gt 0 ]; then
  # Stanzas whose Types hold "deb" and that are not disabled, with Types set to deb-src and the
  # comment lines dropped; every other field (URIs, Suites, Components, Signed-By, …) is kept.
  awk 'BEGIN { RS = ""; FS = "\n" }
       {
         keep = 0; disabled = 0; out = ""
         for (i = 1; i <= NF; i++) {
           line = $i
           if (line ~ /^#/) continue
           if (line ~ /^Types:/) {
             n = split(substr(line, 7), types, /[ \t]+/)
             for (t = 1; t <= n; t++) if (types[t] == "deb") keep = 1
             line = "Types: deb-src"
           }
           if (line ~ /^Enabled:[ \t]*no/) disabled = 1
           out = out line "\n"
         }
         if (keep && !disabled) printf "%s\n", out
       }' "${deb822[@]}" >"$APT_DIR/sources.d/machine.sources"
fi
: >"$APT_DIR/machine.list"
if [ "${#oneline[@]}" -gt 0 ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "${oneline[@]}" >"$APT_DIR/machine.list"
fi
[ -s "$APT_DIR/sources.d/machine.sources" ] || [ -s "$APT_DIR/machine.list" ] ||
  fail "no deb entry found in the machine's apt sources"

APT=(apt-get -q
     -o "Dir::Etc::sourcelist=$APT_DIR/machine.list"
     -o "Dir::Etc::sourceparts=$APT_DIR/sources.d"
     -o "Dir::State::Lists=$APT_DIR/lists"
     -o "Dir::Cache=$APT_DIR/cache"
     -o "APT::Sandbox::User=root")

echo "fetch-windows-sources: reading the archive's source index" >&2
# A source that offers no source index only warns; whether the packages are found is checked below.
"${APT[@]}" update >&2 || echo "fetch-windows-sources: apt-get update reported errors (see above)" >&2

for entry in "${PACKAGES[@]}"; do
  read -r name dev upstream <<<"$entry"
  version=$(wanted_version "$dev")
  is_current "$name" "$version" && continue

  echo "fetch-windows-sources: fetching $name $version" >&2
  work=$(mktemp -d "$DEST/.fetch-$name.XXXXXX")
  (cd "$work" && "${APT[@]}" source --download-only "$name=$version" >&2) ||
    { rm -rf "$work"; fail "could not fetch the source package $name $version"; }
  dsc=$(find "$work" -maxdepth 1 -name "${name}_*.dsc" -print -quit)
  [ -n "$dsc" ] || { rm -rf "$work"; fail "no .dsc for $name $version"; }
  [ "$(sed -n 's/^Source: //p' "$dsc")" = "$name" ] && [ "$(sed -n 's/^Version: //p' "$dsc")" = "$version" ] ||
    { rm -rf "$work"; fail "$dsc does not describe $name $version"; }
  # Unpacks the upstream tarballs, checking each against the checksums of the .dsc, and applies
  # Debian's patches.
  dpkg-source --no-copy -x "$dsc" "$work/tree" >&2 || { rm -rf "$work"; fail "could not unpack $dsc"; }
  found=$(tree_version "$name" "$work/tree" || true)
  [ "$found" = "$upstream" ] ||
    { rm -rf "$work"; fail "the unpacked $name is version '${found}', expected $upstream"; }

  rm -rf "$DEST/$name" "$DEST/$name.version"
  mv "$work/tree" "$DEST/$name"
  cp "$dsc" "$DEST/$name.dsc"
  echo "$version" >"$DEST/$name.version"
  rm -rf "$work"
done

echo "$DEST"
