#!/usr/bin/env bash
# Packs DIR/hollyvane-christmas.scr into DIR/hollyvane-christmas-setup.exe with NSIS and writes DIR/SHA256SUMS.
#
# The licence and the third-party notices go beside the screen saver first, as LICENSE.txt and
# THIRD-PARTY-NOTICES.txt (Windows line ends): the installer shows both and installs them.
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

root=$(cd "$here/../.." && pwd)
texts=(LICENSE.txt THIRD-PARTY-NOTICES.txt)
sed 's/$/\r/' "$root/LICENSE" >"$dir/LICENSE.txt"
sed 's/$/\r/' "$root/THIRD-PARTY-NOTICES" >"$dir/THIRD-PARTY-NOTICES.txt"
page=$(mktemp)
trap 'rm -f "$page"' EXIT
cat "$dir/LICENSE.txt" "$dir/THIRD-PARTY-NOTICES.txt" >"$page"

sign=()
if [ -n "${HV_SIGN_PKCS12:-}" ]; then
  bash "$here/sign.sh" "$dir/$saver"
  sign=(-DSIGN="$here/sign.sh")
fi
makensis -V2 -WX -NOCD -DDIR="$dir" -DCONFIG="$config" -DLICENSE_PAGE="$page" "${sign[@]}" "$here/installer.nsi"
if [ -n "${HV_SIGN_PKCS12:-}" ]; then
  bash "$here/sign.sh" "$dir/$setup"
fi
(cd "$dir" && sha256sum "$saver" "$setup" "${texts[@]}" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
