#!/usr/bin/env bash
# Packs the build into its Debian package and checks it as a distribution would: lintian
# (pedantic, every tag shown), the AppStream metadata and the desktop entries, the hardening
# of the program and its two modules, the program finding its idle watcher's module where
# it is installed, the changelog and the metadata naming the package's version, and each
# lintian override of a "spelling error" shown to lie in the embedded artwork and music.
#
# Usage: package_test.sh BUILD_DIR PROGRAM VERSION. Exits 77 (skipped) when a checker is missing.
set -uo pipefail

build=$1
program=$2
version=$3

for tool in cpack lintian appstreamcli desktop-file-validate hardening-check dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$work/out/hollyvane-christmas_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root"

# lintian: nothing at all, informational and pedantic tags included (an override that no
# longer matches shows as unused-override).
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
grep -v '^running with root privileges is not recommended!$' "$work/lintian" >"$work/lintian.tags"
if [ -s "$work/lintian.tags" ]; then
  fail "lintian:"; cat "$work/lintian.tags"
else
  echo "lintian --pedantic: clean"
fi

# The metadata and the desktop entries, as installed, with the icons they name.
if appstreamcli validate-tree --pedantic --no-net "$root" >"$work/appstream" 2>&1; then
  echo "appstreamcli validate-tree --pedantic: $(tail -1 "$work/appstream")"
else
  fail "appstreamcli:"; cat "$work/appstream"
fi
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
if ! appstreamcli validate --pedantic --no-net "$metainfo" >"$work/metainfo" 2>&1; then
  fail "appstreamcli validate:"; cat "$work/metainfo"
fi
for entry in "$root"/usr/share/applications/*.desktop "$root"/usr/share/applications/screensavers/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1 | grep -v 'does not contain a registered main category')
  [ -z "$out" ] || fail "desktop-file-validate $(basename "$entry"): $out"
done

# The package's version is the one its changelog and its metadata give first.
gzip -dc "$root/usr/share/doc/hollyvane-christmas/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog.gz starts at $changelog_version, the package is $version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
[ "$release" = "$version" ] || fail "the metainfo's newest release is $release, the package is $version"

# Stack protector, fortified calls, relro and BIND_NOW (PIE for the program); control-flow
# protection is not among Debian 12's flags.
for binary in "$root/usr/bin/hollyvane-christmas" "$root"/usr/lib/*/hollyvane-christmas/hollyvane-christmas-{gtk,idle}.so; do
  hardening-check --nocfprotection "$binary" >"$work/hardening" 2>&1 ||
    { fail "hardening-check ${binary#"$root"}:"; cat "$work/hardening"; }
done

# The installed program loads its idle watcher's module from the modules' folder: in an
# environment without a desktop it then says that nothing offers an idle signal.
mkdir -m 0700 "$work/run"
env -i HOME="$work" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS=disabled: \
  timeout 20 "$root/usr/bin/hollyvane-christmas" --idle-watch 1 >"$work/idle" 2>&1
grep -q 'offers no idle signal' "$work/idle" || { fail "--idle-watch from the package:"; cat "$work/idle"; }

# Each overridden "spelling error" is a run of bytes that lies, at every place it occurs, within
# the embedded assets: from the first hv_asset_*_start to the last hv_asset_*_end. The build's
# program is the packaged one before stripping, its .rodata byte for byte the same.
read -r rodata_address rodata_offset < <(readelf -W -S "$program" |
  awk '$2 == ".rodata" { print $4, $5 } $3 == ".rodata" { print $5, $6 }' | head -1)
read -r first last < <(nm "$program" | awk '$3 ~ /^hv_asset_.*_(start|end)$/ { print $1 }' | sort |
  sed -n '1p;$p' | paste -sd' ')
to_offset() { echo $((0x$1 - 0x$rodata_address + 0x$rodata_offset)); }
block_start=$(to_offset "$first")
block_end=$(to_offset "$last")
overrides=$root/usr/share/lintian/overrides/hollyvane-christmas
while read -r _ tag word _; do
  [ "$tag" = spelling-error-in-binary ] || continue
  offsets=$(grep -boaF -- "$word" "$program" | cut -d: -f1)
  [ -n "$offsets" ] || fail "override $word: not in the program"
  for o in $offsets; do
    if [ "$o" -lt "$block_start" ] || [ "$o" -ge "$block_end" ]; then
      fail "override $word: found at byte $o, outside the assets ($block_start-$block_end)"
    fi
  done
done < <(grep -v '^#' "$overrides")
echo "overrides: $(grep -c '^hollyvane-christmas: spelling-error-in-binary' "$overrides") spelling errors, all inside the assets (bytes $block_start-$block_end)"

[ "$failed" -eq 0 ] && echo "package: all checks passed"
exit "$failed"
