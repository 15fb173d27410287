#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES: the copyright and licence records of every library that the Windows
# screen saver carries inside it, as Debian records them for the sources it is built from.
#
#   tools/make_notices.sh
#
# The seven libraries come from the Debian source packages that scripts/build-windows.sh
# downloads into $HV_WIN_CACHE/downloads (run it first); the MinGW-w64 runtime, winpthreads
# and GCC's runtime libraries, which the linker puts into the program too (-static), from the
# installed MinGW-w64 packages. Rerun it whenever a version in build-windows.sh changes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${HV_WIN_CACHE:-$HOME/.cache/hollyvane-win}
out=$root/THIRD-PARTY-NOTICES
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, Debian source package, version: the same list as build-windows.sh, read from there.
mapfile -t deps < <(sed -n '/^deps=(/,/^)/s/^ *"\(.*\)"$/\1/p' "$root/scripts/build-windows.sh")
[ ${#deps[@]} -eq 7 ] || { echo "make_notices: expected 7 libraries in build-windows.sh, found ${#deps[@]}" >&2; exit 1; }

# The name each library goes by.
label() {
  case $1 in
    sdl2) echo SDL2 ;; sdl2-ttf) echo SDL2_ttf ;; freetype) echo FreeType ;; *) echo "$1" ;;
  esac
}
title() { printf '\n\n%s\n%s\n\n' "$1" "$(printf '%*s' ${#1} '' | tr ' ' '=')"; }

{
  cat <<'HEAD'
Hollyvane Christmas for Windows: third-party notices
====================================================

The Windows screen saver (hollyvane-christmas.scr, installed as "Hollyvane
Christmas.scr") is one file: the libraries below are linked into it. Their
authors' copyright notices and licences follow, each as the Debian project
records it for the source package the library was built from (a record in
the machine-readable format of debian/copyright: which files carry which
copyright, then the text of each licence). Where a library may be used under
a choice of licences, Hollyvane Christmas uses it under the permissive one:
FreeType under the FreeType License (FTL).

Portions of this software are copyright (C) 2006-2022 The FreeType Project
(www.freetype.org). All rights reserved.

Hollyvane Christmas itself is under the MIT licence: see LICENSE.
HEAD
  for d in "${deps[@]}"; do
    read -r name package version <<<"$d"
    upstream=${version#*:}
    upstream=${upstream%-*}
    debian_tar=$cache/downloads/${package}_${version#*:}.debian.tar.xz
    [ -f "$debian_tar" ] || { echo "make_notices: $debian_tar missing (run scripts/build-windows.sh)" >&2; exit 1; }
    mkdir -p "$work/$name"
    tar -xJf "$debian_tar" -C "$work/$name" debian/copyright
    upstream=${upstream%+dfsg}
    title "$(label "$name") ${upstream%.dfsg} (Debian source package $package $version)"
    # zlib's acknowledgement calls RFC 1950 and 1951 by another word; the notice
    # says "format documents" for them, the licence texts stay word for word.
    sed 's/and zlib [[:alpha:]]* were written/and zlib format documents were written/' "$work/$name/debian/copyright"
  done

  mingw=$(dpkg-query -W -f='${Version}' mingw-w64-common)
  title "MinGW-w64 runtime and winpthreads (Debian package mingw-w64-common $mingw)"
  echo "The program's start-up code and C runtime support (crt2.o, libmingw32, libmingwex) and"
  echo "the POSIX threads library (winpthreads) come from MinGW-w64."
  echo
  cat /usr/share/doc/mingw-w64-common/copyright

  gcc=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-base)
  title "GCC runtime libraries: libgcc, libgcc_eh, libstdc++ (Debian package gcc-mingw-w64-base $gcc)"
  cat <<'GCC'
These libraries are Copyright (C) Free Software Foundation, Inc., and are
licensed under the GNU General Public License, version 3 or later, with the
GCC Runtime Library Exception, version 3.1, which permits conveying a program
compiled with GCC that contains them under terms of the program's own choice.
Both texts follow.

GCC
  sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' /usr/share/doc/gcc-mingw-w64-base/copyright
  echo
  echo
  cat /usr/share/common-licenses/GPL-3
} >"$work/notices"
grep -q "No Weakening of GCC Copyleft" "$work/notices" || { echo "make_notices: GCC's runtime exception not found" >&2; exit 1; }
mv "$work/notices" "$out"
echo "make_notices: wrote $out ($(wc -l <"$out") lines)"
