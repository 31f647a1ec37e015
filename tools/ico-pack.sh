#!/usr/bin/env bash
# Packs PNG images into one Windows icon file (.ico): a 6-byte header, one 16-byte directory entry
# per image (width and height, 0 meaning 256; one plane; 32 bits a pixel; data size and offset),
# then the PNG streams unchanged, which Windows accepts as icon images of every size.
# Usage: ico-pack.sh OUT.ico IMAGE.png...   (each image square, 1 to 256 pixels, 32-bit RGBA)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OUT.ico IMAGE.png..." >&2
  exit 2
fi
out=$1
shift

# One byte of value $1 (0..255), written raw.
byte() { printf "$(printf '\\%03o' "$1")"; }
le16() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# Big-endian 32-bit number at byte offset $2 of file $1.
be32_at() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print ($1 * 16777216) + ($2 * 65536) + ($3 * 256) + $4 }'; }

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
{
  le16 0        # reserved
  le16 1        # type: icon
  le16 $#       # image count
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    if [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
      echo "ico-pack: $png is not a PNG file" >&2
      exit 1
    fi
    width=$(be32_at "$png" 16)
    height=$(be32_at "$png" 20)
    depth=$(od -An -tu1 -j24 -N1 "$png" | tr -d ' ')
    colour=$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')
    if [ "$width" -lt 1 ] || [ "$width" -gt 256 ] || [ "$width" != "$height" ] || [ "$depth" != 8 ] || [ "$colour" != 6 ]; then
      echo "ico-pack: $png must be a square 8-bit RGBA image of 1 to 256 pixels" >&2
      exit 1
    fi
    size=$(stat -c %s "$png")
    byte $((width & 255))                                         # 256 is stored as 0
    byte $((height & 255))
    byte 0                                                        # no palette
    byte 0                                                        # reserved
    le16 1                                                        # planes
    le16 32                                                       # bits a pixel
    le32 "$size"
    le32 "$offset"
    offset=$((offset + size))
  done
  for png in "$@"; do cat "$png"; done
} >"$tmp"
mv "$tmp" "$out"
trap - EXIT
