#!/usr/bin/env bash
# Cross-builds the Windows screen saver build-windows/hollyvane-christmas.scr and its installer, building its libraries once into a cache.
#
# The libraries come from Debian's own source packages and are built with
# MinGW-w64 into $HV_WIN_CACHE (default ~/.cache/hollyvane-win), one folder per
# library and version; a later run finds them there and builds only the program.
# Extra arguments go to CMake's configure step of the program.
#
# Beside the program it writes build-windows/hollyvane-christmas-setup.exe (packaging/windows/,
# made with NSIS), LICENSE.txt, THIRD-PARTY-NOTICES.txt, SHA256SUMS and the installer's winget
# manifest in build-windows/winget/<version>/. When HV_SIGN_PKCS12 names a certificate (and
# HV_SIGN_PASSWORD_FILE the file holding its password; see packaging/windows/sign.sh), the
# program and the installer are signed, and the sums are those of the signed files.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${HV_WIN_CACHE:-$HOME/.cache/hollyvane-win}
jobs=${HV_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
out=$root/build-windows

# Debian source package and version of each library, in build order. When a
# version has left the archive the newest one that can be fetched is built.
deps=(
  "zlib zlib 1:1.2.13.dfsg-1"
  "libogg libogg 1.3.5-3"
  "libvorbis libvorbis 1.3.7-1"
  "libspng libspng 0.7.3-3"
  "freetype freetype 2.12.1+dfsg-5+deb12u4"
  "sdl2 libsdl2 2.26.5+dfsg-1"
  "sdl2-ttf libsdl2-ttf 2.20.1+dfsg-2"
)

log() { printf 'build-windows: %s\n' "$*" >&2; }

install_packages() {
  local wanted=(mingw-w64 cmake make dpkg-dev xz-utils bzip2 ccache nsis osslsigncode) missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Source lists of our own (deb-src copies of the system's), kept in the cache so
# the machine's own package lists stay as they are.
apt_dir=$cache/apt
apt_opts=(-o APT::Sandbox::User=root -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
          -o Dir::Etc::SourceList=/dev/null -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir")
[ "$(id -u)" -ne 0 ] && apt_opts=("${apt_opts[@]:2}")
source_lists_ready=0
prepare_source_lists() {
  [ "$source_lists_ready" = 1 ] && return
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  rm -f "$apt_dir/sources.list.d/"*
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  if [ -s /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list.d/system.list"
  fi
  apt-get -qq "${apt_opts[@]}" update
  source_lists_ready=1
}

# The versions of a source package that the archive offers, the wanted one first.
candidate_versions() {
  local package=$1 wanted=$2
  echo "$wanted"
  apt-cache "${apt_opts[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u |
    while read -r v; do echo "$v"; done | sort -r -V | grep -vxF "$wanted" || true
}

# Unpacks one source version into $2; non-zero when it cannot be fetched.
fetch_source() {
  local package=$1 version=$2 dest=$3 dl=$cache/downloads
  mkdir -p "$dl"
  local dsc=$dl/${package}_${version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    prepare_source_lists
    (cd "$dl" && apt-get -qq "${apt_opts[@]}" source --download-only "$package=$version" >/dev/null 2>&1) || return 1
  fi
  rm -rf "$dest"
  dpkg-source --no-check -x "$dsc" "$dest" >/dev/null
}

# cmake_build SOURCE PREFIX [options]: configure, build and install a CMake project.
cmake_build() {
  local src=$1 prefix=$2
  shift 2
  local b=$cache/work/build
  rm -rf "$b"
  cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$cache/work/configure.log" 2>&1 &&
    cmake --build "$b" -j"$jobs" >"$cache/work/build.log" 2>&1 &&
    cmake --install "$b" >>"$cache/work/build.log" 2>&1
}

build_zlib() {
  local src=$1 prefix=$2
  (cd "$src" && CHOST=$host CC=$host-gcc-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix \
    ./configure --static --prefix="$prefix" >"$cache/work/configure.log" 2>&1) &&
    make -C "$src" -j"$jobs" libz.a >"$cache/work/build.log" 2>&1 &&
    make -C "$src" install >>"$cache/work/build.log" 2>&1
}
build_libogg() { cmake_build "$1" "$2" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF; }
build_libvorbis() { cmake_build "$1" "$2"; }
# One C file; its CMake project cannot build the static library alone.
build_libspng() {
  local src=$1 prefix=$2 zlib p
  for p in "${prefixes[@]}"; do [[ $(basename "$p") == zlib-* ]] && zlib=$p; done
  mkdir -p "$prefix/include" "$prefix/lib" &&
    $host-gcc-posix -O2 -std=c99 -DSPNG_STATIC -I"$zlib/include" -c "$src/spng/spng.c" -o "$cache/work/spng.o" \
      >"$cache/work/build.log" 2>&1 &&
    rm -f "$prefix/lib/libspng.a" && $host-gcc-ar-posix rcs "$prefix/lib/libspng.a" "$cache/work/spng.o" &&
    cp "$src/spng/spng.h" "$prefix/include/"
}
# With our zlib: its own copy would clash with it in the one program.
build_freetype() {
  cmake_build "$1" "$2" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_sdl2() { cmake_build "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF; }
build_sdl2-ttf() {
  cmake_build "$1" "$2" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
}

# A library's folder in the cache: its name, its version, and a digest of the
# way it is built, so that a changed recipe builds it anew.
dep_prefix() {
  local name=$1 version=$2 recipe
  recipe=$( (declare -f "build_$name"; [ "$name" = zlib ] || declare -f cmake_build; cat "$toolchain") | md5sum)
  echo "$cache/$name-${version#*:}-${recipe:0:8}"
}

# Builds one library unless a finished build of it is in the cache; prints its
# prefix on stdout.
build_dep() {
  local name=$1 package=$2 wanted=$3
  local prefix
  prefix=$(dep_prefix "$name" "$wanted")
  if [ -f "$prefix/.done" ]; then
    log "$name ${wanted#*:}: cached"
    echo "$prefix"
    return
  fi
  prepare_source_lists
  local version
  for version in $(candidate_versions "$package" "$wanted"); do
    prefix=$(dep_prefix "$name" "$version")
    if [ -f "$prefix/.done" ]; then
      log "$name ${version#*:}: cached"
      echo "$prefix"
      return
    fi
    local src=$cache/work/src/$name
    mkdir -p "$cache/work/src"
    fetch_source "$package" "$version" "$src" || { log "$name $version: cannot be fetched"; continue; }
    [ "$version" = "$wanted" ] || log "$name: $wanted is gone from the archive; building $version"
    local start=$SECONDS
    rm -rf "$prefix"
    rm -f "$cache/work/configure.log" "$cache/work/build.log"
    if ! "build_$name" "$src" "$prefix"; then
      log "$name $version: build failed; the end of its logs in $cache/work:"
      tail -n 25 "$cache/work/configure.log" "$cache/work/build.log" >&2 2>/dev/null
      exit 1
    fi
    touch "$prefix/.done"
    rm -rf "$src" "$cache/work/build"
    log "$name ${version#*:}: built in $((SECONDS - start)) s"
    echo "$prefix"
    return
  done
  log "$name: no version of source package $package can be fetched"
  exit 1
}

install_packages
mkdir -p "$cache/work"
prefixes=()
for d in "${deps[@]}"; do
  # shellcheck disable=SC2086
  p=$(build_dep $d)
  prefixes+=("$p")
  HV_WIN_PREFIXES=$(IFS=';'; echo "${prefixes[*]}")
  export HV_WIN_PREFIXES
done

if [ "${HV_WIN_DEPS_ONLY:-0}" = 1 ]; then
  exit 0
fi

start=$SECONDS
# Libraries built anew live in new folders: what CMake found before is stale.
mkdir -p "$out"
if [ "$(cat "$out/.hv-prefixes" 2>/dev/null)" != "$HV_WIN_PREFIXES" ]; then
  rm -f "$out/CMakeCache.txt"
  echo "$HV_WIN_PREFIXES" >"$out/.hv-prefixes"
fi
# A program signed by an earlier run is linked anew: a run without a certificate must not pass
# on an earlier signature, and a run with one signs the file as linked.
if [ -f "$out/.hv-signed" ]; then
  rm -f "$out/hollyvane-christmas.scr" "$out/.hv-signed"
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DHV_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$out" -j"$jobs" --target hollyvane-christmas hv-preview-host hv-power-host hv-acl-check hv-hold-file hv-run-wait
log "program built in $((SECONDS - start)) s: $out/hollyvane-christmas.scr ($(stat -c %s "$out/hollyvane-christmas.scr") bytes)"

start=$SECONDS
[ -n "${HV_SIGN_PKCS12:-}" ] && touch "$out/.hv-signed"
"$root/packaging/windows/make_installer.sh" "$out" "$out/installer.nsh"
"$root/packaging/windows/make_winget.sh" "$out" "$out/installer.nsh" >&2
signed="unsigned"
[ -n "${HV_SIGN_PKCS12:-}" ] && signed="signed"
log "installer packed in $((SECONDS - start)) s, $signed: $out/hollyvane-christmas-setup.exe ($(stat -c %s "$out/hollyvane-christmas-setup.exe") bytes), sums in $out/SHA256SUMS"
