#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the screen saver need (only those missing).
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation2 libx11-dev libx11-xcb-dev libxcb1-dev libxext-dev libgtk-3-dev
  libspng-dev libvorbis-dev googletest libgtest-dev
  # build: the idle watcher's Wayland protocols (through wayland-scanner), D-Bus (GIO) and X idle time
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols libglib2.0-dev libxss-dev
  # tests: virtual display, input, time, screenshots, sound measurement, a real screen-saver host
  xvfb xauth xdotool x11-xserver-utils x11-utils faketime imagemagick sox vorbis-tools xscreensaver
  libxss-dev libxdamage-dev
  # tests: a server with two monitors (Xvfb shows one, whatever its options)
  xserver-xorg-core xserver-xorg-video-dummy
  # the Debian package: its hardening flags and its checks (lintian, AppStream, desktop entries, hardening-check)
  dpkg-dev lintian appstream desktop-file-utils devscripts
  # tests: Wayland compositors headless in a namespace of their own (sway, Mutter, KWin), screenshots and keys
  # there, sway's tree read as JSON, input to Mutter through its remote desktop (python3-gi)
  sway swaybg grim wtype jq mutter kwin-wayland wayland-utils dbus util-linux python3-gi
  # tests: the other screen-saver hosts (mate-screensaver with its settings through gsettings, xsecurelock,
  # xscreensaver-settings from xscreensaver), a sound server to play to, a TCP port forwarded like ssh's
  mate-screensaver xsecurelock libglib2.0-bin dconf-service pulseaudio pulseaudio-utils socat
  # style: the formatter the format check runs, and the linter (.clang-tidy)
  clang-format-14 clang-tidy-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
