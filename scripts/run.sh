#!/usr/bin/env bash
# Sets everything up, builds, and runs the screen saver full screen on the current display.
# Without a display it starts a virtual one, runs the scene for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
binary="$PWD/build/hollyvane-christmas"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$binary" /s
fi

# Xvfb picks a free display number and writes it to the pipe once it listens.
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -noreset -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
read -r -t 10 number <&3
display=":$number"
export DISPLAY=$display
"$binary" /s &
saver=$!
sleep 4
shot="$PWD/out/screenshot.png"
mkdir -p out
import -window root "$shot"
xdotool key space || kill "$saver"
wait "$saver" || true
echo "No display was available: the scene ran on a virtual one. Screenshot: $shot"
