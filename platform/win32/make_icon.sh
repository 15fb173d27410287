#!/bin/sh
# Packs PNG pictures, one per size, into a Windows icon file: make_icon.sh OUT.ico PNG...
set -eu

# Little-endian bytes of a number: le VALUE COUNT.
le() {
  v=$1 n=$2
  while [ "$n" -gt 0 ]; do
    printf "\\$(printf '%03o' $((v & 255)))"
    v=$((v >> 8))
    n=$((n - 1))
  done
}

# The 32-bit big-endian number at a byte offset of a file: be32 FILE OFFSET.
be32() {
  od -An -tu1 -j"$2" -N4 "$1" | { read -r a b c d; echo $((a << 24 | b << 16 | c << 8 | d)); }
}

# Icon header and directory, then the pictures themselves.
icon() {
  le 0 2 # reserved
  le 1 2 # type: icon
  le $# 2
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    size=$(wc -c <"$png")
    le $(($(be32 "$png" 16) & 255)) 1 # width; 256 is written as 0
    le $(($(be32 "$png" 20) & 255)) 1 # height
    le 0 1                            # no palette
    le 0 1                            # reserved
    le 1 2                            # colour planes
    le 32 2                           # bits per pixel
    le "$size" 4
    le "$offset" 4
    offset=$((offset + size))
  done
  cat "$@"
}

out=$1
shift
for png in "$@"; do
  [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = PNG ] || { echo "make_icon.sh: $png is not a PNG picture" >&2; exit 1; }
done
icon "$@" >"$out.tmp"
mv "$out.tmp" "$out"
