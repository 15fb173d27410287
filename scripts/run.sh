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

display=":97"
Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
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
