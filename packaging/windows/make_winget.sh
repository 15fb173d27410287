#!/usr/bin/env bash
# Writes the winget manifest of DIR/hollyvane-christmas-setup.exe into DIR/winget/<version>/:
# its version, installer and default-locale files (manifest schema 1.10.0).
#
# Usage: make_winget.sh DIR CONFIG, where CONFIG is the build's installer.nsh (version,
# publisher, home page, copyright). The installer's address is HV_WINGET_INSTALLER_URL, by
# default the home page's download/<version>/hollyvane-christmas-setup.exe: the manifest is
# right only for the file published there, whose SHA-256 it carries.
set -euo pipefail

dir=$(cd "$1" && pwd)
config=$2
setup=$dir/hollyvane-christmas-setup.exe
define() { sed -n "s/^!define $1 \"\\(.*\\)\"\$/\\1/p" "$config"; }
version=$(define VERSION)
publisher=$(define PUBLISHER)
homepage=$(define HOMEPAGE)
copyright=$(define COPYRIGHT)
[ -n "$version" ] && [ -n "$publisher" ] && [ -n "$homepage" ] && [ -f "$setup" ] ||
  { echo "make_winget: $config or $setup is missing what the manifest needs" >&2; exit 1; }
id=Hollyvane.Christmas
url=${HV_WINGET_INSTALLER_URL:-${homepage}download/$version/hollyvane-christmas-setup.exe}
sha=$(sha256sum "$setup" | cut -d' ' -f1 | tr a-f A-F)
out=$dir/winget/$version
rm -rf "$dir/winget"
mkdir -p "$out"

cat >"$out/$id.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.version.1.10.0.schema.json
PackageIdentifier: $id
PackageVersion: $version
DefaultLocale: en-US
ManifestType: version
ManifestVersion: 1.10.0
YAML

# The installer's exit codes (packaging/windows/installer.nsi).
cat >"$out/$id.installer.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.installer.1.10.0.schema.json
PackageIdentifier: $id
PackageVersion: $version
InstallerType: nullsoft
Scope: machine
InstallModes:
- interactive
- silent
UpgradeBehavior: install
ElevationRequirement: elevationRequired
ProductCode: Hollyvane Christmas
AppsAndFeaturesEntries:
- DisplayName: Hollyvane Christmas
  Publisher: $publisher
  DisplayVersion: $version
  ProductCode: Hollyvane Christmas
ExpectedReturnCodes:
- InstallerReturnCode: 32
  ReturnResponse: packageInUse
- InstallerReturnCode: 1602
  ReturnResponse: cancelledByUser
- InstallerReturnCode: 1638
  ReturnResponse: downgrade
Installers:
- Architecture: x64
  InstallerUrl: $url
  InstallerSha256: $sha
ManifestType: installer
ManifestVersion: 1.10.0
YAML

cat >"$out/$id.locale.en-US.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.defaultLocale.1.10.0.schema.json
PackageIdentifier: $id
PackageVersion: $version
PackageLocale: en-US
Publisher: $publisher
PublisherUrl: $homepage
PackageName: Hollyvane Christmas
PackageUrl: $homepage
License: MIT
Copyright: Copyright (c) $copyright
ShortDescription: "Christmas screen saver: a cosy room, falling snow and carols"
Description: |-
  A painted room on Christmas night: a tree whose lights blink, a wall calendar with today's
  date, an analogue clock at the local time, and a window through which snow falls on a night
  landscape with a snowman, while ten carols play softly. It installs as a screen saver for
  every user of the computer.
Moniker: hollyvane-christmas
Tags:
- screensaver
- christmas
- snow
- carols
ManifestType: defaultLocale
ManifestVersion: 1.10.0
YAML
echo "make_winget: $out ($id $version, installer SHA-256 $sha)"
