#!/usr/bin/env bash
# Packs DIR/hollyvane-christmas.scr into DIR/hollyvane-christmas-setup.exe with NSIS and writes DIR/SHA256SUMS.
#
# Usage: make_installer.sh DIR CONFIG, where CONFIG is the build's installer.nsh (the version
# and the icon). When HV_SIGN_PKCS12 names a certificate (see sign.sh) the screen saver is
# signed before it is packed, the uninstaller as it is packed and the installer after; the
# sums are those of the files as they finally are.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$1" && pwd)
config=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
saver=hollyvane-christmas.scr
setup=hollyvane-christmas-setup.exe

# Nothing of an earlier run is left to be taken for this one's if a step fails.
rm -f "$dir/$setup" "$dir/SHA256SUMS"

sign=()
if [ -n "${HV_SIGN_PKCS12:-}" ]; then
  bash "$here/sign.sh" "$dir/$saver"
  sign=(-DSIGN="$here/sign.sh")
fi
makensis -V2 -WX -NOCD -DDIR="$dir" -DCONFIG="$config" "${sign[@]}" "$here/installer.nsi"
if [ -n "${HV_SIGN_PKCS12:-}" ]; then
  bash "$here/sign.sh" "$dir/$setup"
fi
(cd "$dir" && sha256sum "$saver" "$setup" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
