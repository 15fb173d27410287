#!/usr/bin/env bash
# Runs the Windows screen saver under wine64 on a virtual display: every mode switch, the system's requests to the scene, the settings folder's access, the dialog's size at two DPIs, its keys and refused writes, the preview in a host's pane, the installer and its signing, installing and uninstalling over a running screen saver, a refused downgrade, the winget manifest, two monitors.
#
# Needs build-windows/ from scripts/build-windows.sh. Prints one "PASS:" or
# "FAIL:" line per case and a closing "N passed, N failed" line; exits
# non-zero when a case failed. Screenshots go to $HV_WIN_SHOTS (default
# build-windows/shots/).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${HV_WIN_CACHE:-$HOME/.cache/hollyvane-win}
build=$root/build-windows
saver=$build/hollyvane-christmas.scr
host=$build/hv-preview-host.exe
acl_check=$build/hv-acl-check.exe
shots=${HV_WIN_SHOTS:-$build/shots}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# What the test needs from Debian, installed when missing.
packages=(wine64 xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick fonts-liberation2 nsis osslsigncode openssl
          python3-jsonschema python3-yaml)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ -f "$saver" ] && [ -f "$host" ] && [ -f "$acl_check" ] && [ -f "$build/hv-hold-file.exe" ] && [ -f "$build/hv-run-wait.exe" ] && [ -f "$build/hollyvane-christmas-setup.exe" ] || { echo "wine_test.sh: build first with scripts/build-windows.sh" >&2; exit 2; }
mkdir -p "$shots"

export WINEPREFIX=$cache/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  "$wineserver" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (a time limit): the display and wine still go.
trap 'exit 143' TERM INT

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1${2:+ ($2)}"; failed=$((failed + 1)); }

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A prefix of our own, made once. Windows has Arial Bold in its fonts
# folder; the prefix gets the metric-compatible Liberation Sans Bold under
# that name, registered as Windows registers it.
prepare_prefix() {
  if [ ! -f "$WINEPREFIX/.hv-ready" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    local bold=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
    [ -f "$bold" ] || bold=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
    [ -f "$bold" ] || { echo "wine_test.sh: Liberation Sans Bold is missing (apt-get install fonts-liberation2)" >&2; exit 2; }
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp "$bold" "$WINEPREFIX/drive_c/windows/Fonts/arialbd.ttf"
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Arial Bold (TrueType)' \
      /t REG_SZ /d arialbd.ttf /f >/dev/null 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/.hv-ready"
  fi
}

# Every process started afterwards measures the display at this DPI.
set_dpi() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# start_display WxH: a virtual display of that size, its number in $DISPLAY.
start_display() {
  [ -n "$xvfb_pid" ] && { "$wineserver" -k 2>/dev/null; "$wineserver" -w; kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; }
  local pipe=$work/displayfd
  rm -f "$pipe" && mkfifo "$pipe"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -noreset -nolisten tcp 3>"$pipe" >/dev/null 2>&1 &
  xvfb_pid=$!
  local n
  read -r n <"$pipe"
  export DISPLAY=:$n
  # One wineserver for the whole run, so that each start measures the program.
  "$wineserver" -p
  "$wine" cmd /c exit >/dev/null 2>&1
}

# Waits for a process for at most the given seconds; its exit code in $code, "timeout" when it runs on.
wait_for() {
  local pid=$1 seconds=$2 waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge $((seconds * 10)) ]; then
      kill "$pid" 2>/dev/null
      code=timeout
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$pid"
  code=$?
}

# The mean brightness (0..1) and the number of colours of a screenshot.
picture_stats() { convert "$1" -format '%[fx:mean] %k' info:; }

# What SDL's disk audio driver wrote (44,100 Hz, 16-bit stereo): the seconds
# of sound, then the seconds in which the left channel is above silence.
audio_seconds() {
  od -An -v -td2 -w4 "$1" | awk '{ n++; if ($1 > 40 || $1 < -40) loud++ }
    END { printf "%.1f %.1f\n", n / 44100, loud / 44100 }'
}

# The size of a file in bytes, 0 when there is none.
file_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }

# start_music_scene RAW: /s with the music on, its sound sent into RAW; the
# scene's pid in $scene_pid once a second of music is written (at most 60 s).
start_music_scene() {
  printf '\xef\xbb\xbf\r\n[Music]\r\nA = 1\r\nV = 50\r\n' >"$settings_dir/Settings.pref"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$(winpath "$1")" "$wine" "$saver" /s >/dev/null 2>&1 &
  scene_pid=$!
  for _ in $(seq 1 600); do
    [ "$(file_bytes "$1")" -gt 176400 ] && break
    sleep 0.1
  done
}

# Wine shows nothing of what one process draws into a child window of
# another process's window: the child's device context in the drawing
# process has no X drawable (X11DRV_ESCAPE SET_DRAWABLE with drawable 0), so
# the pane stays the host's grey on the display, and to the host's own GDI
# (BitBlt from the child's DC or from the screen, PrintWindow) as well.
# Direct3D draws such a child through OpenGL into an off-screen X window of
# wine's own (redirected with XComposite) and copies it into the pane at each
# frame, which is the copy that cannot land. The frames themselves are read
# from that window: the only one of the child's size whose parent is one of
# wine's 1x1 windows parked at (-1,-1).
# offscreen_window W H: its id, empty when there is none.
offscreen_window() {
  xwininfo -root -tree | awk -v size="${1}x${2}+0+0" '
    { indent = match($0, /[^ ]/) - 1 }
    indent == 5 && $1 ~ /^0x/ { parked = index($0, " 1x1+-1+-1 ") > 0; next }
    indent > 5 && parked && index($0, " " size " ") > 0 { print $1; exit }'
}

prepare_prefix
saver_w=$(winpath "$saver")

# ---------------------------------------------------------------- exits without a mode, and the settings file
start_display 1280x720
settings_dir="$WINEPREFIX/drive_c/ProgramData/Hollyvane Christmas 2019"
rm -rf "$settings_dir"
for args in "/x" "/" "/p" "/p 12345" "s" "--s"; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$wine" "$saver" $args >/dev/null 2>&1 &
  wait_for $! 30
  ms=$((($(date +%s%N) - start) / 1000000))
  if [ "$code" = 0 ]; then pass "'$args' shows nothing and exits with code 0 ($ms ms)"; else fail "'$args' shows nothing and exits with code 0" "got $code"; fi
done

want=$(printf '\xef\xbb\xbf\r\n[Music]\r\nA = 1\r\nV = 50\r\n' | od -An -tx1 | tr -d ' \n')
got=$(od -An -tx1 "$settings_dir/Settings.pref" 2>/dev/null | tr -d ' \n')
if [ "$got" = "$want" ]; then pass "the first start writes the 29-byte default settings file"; else fail "the first start writes the 29-byte default settings file" "got ${got:-no file}"; fi

# ---------------------------------------------------------------- every user of the machine may change the settings
# users_may_modify PREFIX REPORT: the report's PREFIX lines hold an entry that
# lets the local Users group modify the folder, inherited by the files and
# folders in it and in force on the folder itself.
users_may_modify() {
  local what type flags mask sid
  while read -r what _ type flags mask sid; do
    [ "$what" = "$1" ] && [ "$type" = type=allowed ] && [ "$sid" = sid=S-1-5-32-545 ] || continue
    flags=${flags#flags=} mask=${mask#mask=}
    (((flags & 0x3) == 0x3 && (flags & 0x8) == 0 && (mask & 0x1301bf) == 0x1301bf)) && return 0
  done < <(tr -d '\r' <"$2")
  return 1
}
"$wine" "$acl_check" "$(winpath "$work/acl-probe")" "$(winpath "$work/acl-built.txt")" >/dev/null 2>&1
cp "$work/acl-built.txt" "$shots/acl-built.txt" 2>/dev/null
if users_may_modify built "$work/acl-built.txt" && grep -q '^again none' "$work/acl-built.txt" &&
  grep -q '^null none' "$work/acl-built.txt"; then
  pass "the settings folder's access list gets an inherited entry letting Users modify it, added once"
else
  fail "the settings folder's access list gets an inherited entry letting Users modify it, added once" \
    "$(tr -d '\r' <"$work/acl-built.txt" 2>/dev/null | tr '\n' ';')"
fi
# Wine takes the list the program sets and keeps only what the folder's Unix
# mode can hold, so what it reads back is made from that mode: shown, not judged.
"$wine" "$host" acl "$(winpath "$settings_dir")" "$(winpath "$work/acl-read-back.txt")" >/dev/null 2>&1
cp "$work/acl-read-back.txt" "$shots/acl-read-back.txt" 2>/dev/null
echo "the settings folder's access list read back: $(tr -d '\r' <"$work/acl-read-back.txt" 2>/dev/null | tr '\n' ';')"

# ---------------------------------------------------------------- the scene
start=$(date +%s%N)
# The music goes to a file: the proof that the preview's silence is its own.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$(winpath "$work/scene.raw")" "$wine" "$saver" /s >"$work/scene.log" 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 300); do
  if xdotool search --onlyvisible --class 'hollyvane-christmas' >/dev/null 2>&1; then shown=yes; break; fi
  sleep 0.1
done
ms=$((($(date +%s%N) - start) / 1000000))
[ -n "$shown" ] && echo "scene window shown after $ms ms"
# The artwork is decoded while the window opens: wait for the first frames.
colours=0
for _ in $(seq 1 30); do
  sleep 1
  import -window root "$shots/scene-1280x720.png"
  read -r mean colours <<<"$(picture_stats "$shots/scene-1280x720.png")"
  [ "$colours" -gt 1000 ] && break
done
ms=$((($(date +%s%N) - start) / 1000000))
echo "scene drawn after about $ms ms"
if [ -n "$shown" ] && [ "$colours" -gt 1000 ]; then
  pass "/s draws the scene at 1280x720 ($colours colours)"
else
  fail "/s draws the scene at 1280x720" "window ${shown:-not shown}, $colours colours, mean $mean"
fi
win=$(xdotool search --onlyvisible --class 'hollyvane-christmas' 2>/dev/null | head -1)
[ -n "$win" ] && xdotool windowfocus "$win" 2>/dev/null
xdotool key a
wait_for "$pid" 15
if [ "$code" = 0 ]; then pass "/s ends on a key with code 0"; else fail "/s ends on a key with code 0" "got $code"; fi
read -r written loud <<<"$(audio_seconds "$work/scene.raw" 2>/dev/null)"
if awk -v l="${loud:-0}" 'BEGIN { exit !(l >= 0.5) }'; then
  pass "/s plays the music through SDL's disk audio driver ($loud of $written s above silence)"
else
  fail "/s plays the music through SDL's disk audio driver" "${written:-no} s written, ${loud:-0} s above silence"
fi

# ---------------------------------------------------------------- what the system asks of the running scene
# scene_case ACTION WHAT: the host starts /s, keeps still for 2 s, then drives
# the scene's window; the case passes when the scene ends with code 0, and
# shows how long after the host's last message it took. Music off: these
# cases need no sound. Xvfb has no window manager, and wine holds the
# destruction of a window it lets one manage for 2 s waiting in vain for it
# to withdraw the window; its windows unmanaged, as Windows keeps its own,
# the time shown is the program's.
printf '\xef\xbb\xbf\r\n[Music]\r\nA = 0\r\nV = 50\r\n' >"$settings_dir/Settings.pref"
scene_case() {
  local action=$1 what=$2 report=$work/scene-$1.txt
  "$wine" "$host" scene "$saver_w" "$(winpath "$report")" "$action" 2000 >/dev/null 2>&1
  local ms
  ms=$(tr -d '\r' <"$report" 2>/dev/null | sed -n 's/^exit 0 after \([0-9]*\) ms$/\1/p')
  local got
  got=$(tr -d '\r' <"$report" 2>/dev/null | tr '\n' ';')
  case $action in
    screensave)
      if grep -q '^running after 1500 ms' "$report" && [ -n "$ms" ]; then pass "/s: $what"; else fail "/s: $what" "$got"; fi ;;
    activate)
      if grep -q '^prompt active=1' "$report" && [ -n "$ms" ]; then pass "/s: $what ($ms ms)"; else fail "/s: $what" "$got"; fi ;;
    *)
      if [ -n "$ms" ]; then pass "/s: $what ($ms ms)"; else fail "/s: $what" "$got"; fi ;;
  esac
  cp "$report" "$shots/scene-$action.txt" 2>/dev/null
}
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
scene_case close "WM_CLOSE posted to the scene's window ends it with code 0"
scene_case endsession "the session's end (WM_QUERYENDSESSION, WM_ENDSESSION) ends it with code 0"
scene_case activate "another window activated over the scene once it has been up for 2 s ends it with code 0"
# Wine's default handling of SC_SCREENSAVE starts nothing, so this case shows
# only that the scene runs on; the session's end above, which SDL leaves to
# the default handling, shows the scene's window procedure in place.
scene_case screensave "SC_SCREENSAVE reaching the scene leaves it running, then it ends on WM_CLOSE"
"$wine" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1

# ---------------------------------------------------------------- one scene per user and desktop
# A second /s while the first plays its music ends at once with code 0,
# having opened no sound output (its own file of sound never appears), and
# the first runs on with the only stream.
second_scene_case() {
  local first=$work/first.raw second=$work/second.raw
  rm -f "$first" "$second"
  start_music_scene "$first"
  local pid=$scene_pid
  local start ms
  start=$(date +%s%N)
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$(winpath "$second")" "$wine" "$saver" /s >/dev/null 2>&1 &
  wait_for $! 30
  ms=$((($(date +%s%N) - start) / 1000000))
  local second_code=$code grown1 grown2 running=no
  grown1=$(file_bytes "$first")
  sleep 2
  grown2=$(file_bytes "$first")
  kill -0 "$pid" 2>/dev/null && running=yes
  local win
  win=$(xdotool search --onlyvisible --class 'hollyvane-christmas' 2>/dev/null | head -1)
  [ -n "$win" ] && xdotool windowfocus "$win" 2>/dev/null
  xdotool key a
  wait_for "$pid" 15
  local figures="second: code $second_code after $ms ms, its sound file $( [ -e "$second" ] && echo written || echo never made); first: $running, its sound file $grown1 then $grown2 bytes 2 s later, code $code"
  if [ "$second_code" = 0 ] && [ ! -e "$second" ] && [ "$running" = yes ] && [ "$grown2" -gt "$grown1" ] && [ "$code" = 0 ]; then
    pass "a second /s ends at once with code 0 while the first plays the only music stream ($ms ms)"
  else
    fail "a second /s ends at once with code 0 while the first plays the only music stream" "$figures"
  fi
}
second_scene_case

# ---------------------------------------------------------------- the settings dialog at 96 and 144 DPI
# dialog_case DPI SWITCH CLIENT-SIZE: the host's owner window after a colon is not used.
dialog_case() {
  local dpi=$1 switch=$2 want=$3
  set_dpi "$dpi"
  "$wine" "$saver" "$switch" >/dev/null 2>&1 &
  local pid=$!
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/dialog-$dpi.txt")" >/dev/null 2>&1
  import -window root "$shots/dialog-$dpi-dpi.png"
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/close-$dpi.txt")" close >/dev/null 2>&1
  wait_for "$pid" 15
  local got
  got=$(sed -n 's/^window client w=\([0-9]*\) h=\([0-9]*\).*/\1x\2/p' "$work/dialog-$dpi.txt" 2>/dev/null)
  if [ "$got" = "$want" ]; then pass "$switch at $dpi DPI: client area $got"; else fail "$switch at $dpi DPI: client area $want" "got ${got:-no window}"; fi
  if [ "$code" = 0 ]; then pass "$switch at $dpi DPI closes with code 0"; else fail "$switch at $dpi DPI closes with code 0" "got $code"; fi
  cp "$work/dialog-$dpi.txt" "$shots/dialog-$dpi-dpi.txt" 2>/dev/null
}

# Each change in the dialog is written at once: the check box, then the slider.
dialog_writes_case() {
  printf '\xef\xbb\xbf\r\n[Music]\r\nA = 1\r\nV = 50\r\n' >"$settings_dir/Settings.pref"
  "$wine" "$saver" /c >/dev/null 2>&1 &
  local pid=$!
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/toggle.txt")" toggle >/dev/null 2>&1
  local after_toggle
  after_toggle=$(tr -d '\r' <"$settings_dir/Settings.pref" | grep '^A = ')
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/volume.txt")" volume 80 >/dev/null 2>&1
  local after_volume label
  after_volume=$(tr -d '\r' <"$settings_dir/Settings.pref" | grep '^V = ')
  label=$(sed -n '/^done/q; /x=315\|x=210/s/.*text=\([0-9]*\).*/\1/p' "$work/volume.txt" | tail -1)
  # The End key, and the whole file as the Linux program writes it after the same two changes.
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/end.txt")" end >/dev/null 2>&1
  printf '\xef\xbb\xbf\r\n[Music]\r\nA = 0\r\nV = 100\r\n' >"$work/expected.pref"
  local whole=same
  cmp -s "$work/expected.pref" "$settings_dir/Settings.pref" || whole=$(od -c "$settings_dir/Settings.pref" | head -3 | tr -s ' \n' ' ')
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/close.txt")" close >/dev/null 2>&1
  wait_for "$pid" 15
  if [ "$whole" = same ]; then
    pass "/c: Play Music unticked and the End key on the slider write the file byte for byte as on Linux"
  else
    fail "/c: Play Music unticked and the End key on the slider write the file byte for byte as on Linux" "$whole"
  fi
  if [ "$after_toggle" = "A = 0" ]; then pass "/c: unticking Play Music writes A = 0"; else fail "/c: unticking Play Music writes A = 0" "got '$after_toggle'"; fi
  if [ "$after_volume" = "V = 80" ] && [ "$label" = 80 ]; then
    pass "/c: the slider at 80 writes V = 80 and shows 80"
  else
    fail "/c: the slider at 80 writes V = 80 and shows 80" "file '$after_volume', label '$label'"
  fi
}
# Explorer's "Configure" runs the saver with no argument at all: the dialog,
# which Esc closes as its close box does.
no_argument_case() {
  "$wine" "$saver" >/dev/null 2>&1 &
  local pid=$!
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/no-argument.txt")" escape >/dev/null 2>&1
  wait_for "$pid" 15
  if grep -q '^window client w=250 h=373' "$work/no-argument.txt" 2>/dev/null; then
    pass "no argument opens the settings dialog (a window titled 'Hollyvane Christmas', client area 250x373)"
  else
    fail "no argument opens the settings dialog" "$(head -1 "$work/no-argument.txt" 2>/dev/null)"
  fi
  if [ "$code" = 0 ]; then pass "Esc closes the dialog with code 0"; else fail "Esc closes the dialog with code 0" "got $code"; fi
}

# A change that cannot be written (the file read-only): the check box shows
# the file's value again, the line above the logo says why in one line, and
# the file keeps its bytes.
dialog_read_only_case() {
  local bytes=$work/read-only.pref
  printf '\xef\xbb\xbf\r\n[Music]\r\nA = 1\r\nV = 50\r\n' >"$bytes"
  cp "$bytes" "$settings_dir/Settings.pref"
  chmod a-w "$settings_dir/Settings.pref"
  "$wine" "$saver" /c >/dev/null 2>&1 &
  local pid=$!
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/read-only.txt")" toggle >/dev/null 2>&1
  import -window root "$shots/dialog-read-only.png"
  "$wine" "$host" window 'Hollyvane Christmas' "$(winpath "$work/read-only-close.txt")" close >/dev/null 2>&1
  wait_for "$pid" 15
  chmod u+w "$settings_dir/Settings.pref"
  local after box line
  after=$(tr -d '\r' <"$work/read-only.txt" 2>/dev/null | sed -n '/^ready/,$p')
  box=$(grep -o 'checked=[01] text=Play Music' <<<"$after")
  line=$(grep -o 'text=Not saved: .*' <<<"$after")
  if [ "$box" = "checked=1 text=Play Music" ] && [ "$line" = "text=Not saved: the file is read-only" ] &&
    cmp -s "$bytes" "$settings_dir/Settings.pref"; then
    pass "/c: unticking Play Music in a read-only file leaves the box ticked, says 'Not saved: the file is read-only' and keeps the file"
  else
    fail "/c: unticking Play Music in a read-only file leaves the box ticked and says why" "${box:-no box}, ${line:-no line}"
  fi
  cp "$work/read-only.txt" "$shots/dialog-read-only.txt" 2>/dev/null
}

dialog_case 96 /c 250x373
dialog_case 144 /C:65552 375x560
set_dpi 96
no_argument_case
dialog_writes_case
dialog_read_only_case

# ---------------------------------------------------------------- the preview in a host's pane
# preview_case ACTION DPI: the window's geometry comes out the same in pixels at every DPI.
# Music is on in the settings; the host's environment (which the saver
# inherits) sends any sound to a file.
preview_case() {
  local action=$1 dpi=$2
  local audio=$work/preview-$action.raw frame=$shots/preview-$action-frame
  rm -f "$frame"-[12].png
  set_dpi "$dpi"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$(winpath "$audio")" \
    "$wine" "$host" preview "$saver_w" "$(winpath "$work/preview-$action.txt")" "$action" 12000 >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 300); do
    grep -q '^ready' "$work/preview-$action.txt" 2>/dev/null && break
    sleep 0.1
  done
  # Two of the preview's frames, a second apart, at the child's size: the
  # first once the scene is on view (a busy machine may take seconds for it).
  local size surface
  size=$(sed -n 's/^child .* w=\([0-9]*\) h=\([0-9]*\).*/\1 \2/p' "$work/preview-$action.txt" 2>/dev/null | head -1)
  sleep 1
  for _ in $(seq 1 16); do
    # shellcheck disable=SC2086
    surface=$(offscreen_window ${size:-480 270})
    if [ -n "$surface" ] && import -window "$surface" "$frame-1.png" 2>/dev/null; then
      read -r _ colours1 <<<"$(picture_stats "$frame-1.png")"
      [ "${colours1:-0}" -gt 1000 ] && break
    fi
    sleep 0.5
  done
  if [ -n "$surface" ]; then
    sleep 1
    import -window "$surface" "$frame-2.png" 2>/dev/null
  else
    sleep 1
  fi
  import -window root "$shots/preview-$action.png"
  wait_for "$pid" 40
  local children
  children=$(grep -c '^child ' "$work/preview-$action.txt" 2>/dev/null)
  local child
  child=$(grep '^child ' "$work/preview-$action.txt" 2>/dev/null | head -1)
  # Wine now and then shows the child for a moment at its screen position
  # taken as one inside the pane; the host reports the place it settles in.
  local moves
  moves=$(grep '^moved ' "$work/preview-$action.txt" 2>/dev/null | paste -sd ';' | sed 's/;/; /g')
  if [ "$children" = 1 ] && [[ "$child" == *"parent=pane x=0 y=45 w=480 h=270 visible=1"* ]]; then
    pass "/p at $dpi DPI: one 480x270 child at (0,45)${moves:+ (first $moves)}"
  else
    fail "/p at $dpi DPI: one 480x270 child at (0,45)" "$children children: $child${moves:+; $moves}"
  fi
  local colours1=0 colours2=0 changed=0
  if [ -f "$frame-1.png" ] && [ -f "$frame-2.png" ]; then
    read -r _ colours1 <<<"$(picture_stats "$frame-1.png")"
    read -r _ colours2 <<<"$(picture_stats "$frame-2.png")"
    changed=$(compare -metric AE "$frame-1.png" "$frame-2.png" null: 2>&1 | awk '{ print int($1) }')
  fi
  if [ "$colours1" -gt 1000 ] && [ "$colours2" -gt 1000 ] && [ "${changed:-0}" -ge 100 ]; then
    pass "/p at $dpi DPI draws the scene and animates ($colours1 and $colours2 colours, $changed pixels changed in 1 s)"
  else
    fail "/p at $dpi DPI draws the scene and animates" \
      "surface ${surface:-not found}, $colours1 and $colours2 colours, ${changed:-0} pixels changed"
  fi
  if [ ! -e "$audio" ]; then
    pass "/p at $dpi DPI is silent with music on: no audio device opened"
  else
    fail "/p at $dpi DPI is silent with music on: no audio device opened" "seconds written, above silence: $(audio_seconds "$audio")"
  fi
  local what="a close request to the preview window"
  [ "$action" = destroy ] && what="the host destroying its pane"
  if grep -q '^exit 0' "$work/preview-$action.txt"; then
    pass "/p ends with code 0 on $what"
  else
    fail "/p ends with code 0 on $what" "$(tail -1 "$work/preview-$action.txt" 2>/dev/null)"
  fi
  cp "$work/preview-$action.txt" "$shots/preview-$action.txt" 2>/dev/null
}
# Music on, as the settings are by default.
printf '\xef\xbb\xbf\r\n[Music]\r\nA = 1\r\nV = 50\r\n' >"$settings_dir/Settings.pref"
preview_case close 96
preview_case destroy 144
set_dpi 96

# ---------------------------------------------------------------- signing, the installer and its uninstaller
installed="$WINEPREFIX/drive_c/windows/system32/Hollyvane Christmas.scr"
desktop_key='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hollyvane Christmas'
version=$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$build/installer.nsh")

# A certificate authority and a code-signing certificate made for this run alone: the
# signer's key and certificate in a PKCS#12 file, its password in a file.
make_test_certificate() {
  local d=$1
  mkdir -p "$d" &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Hollyvane throw-away CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
      -keyout "$d/ca.key" -out "$d/ca.pem" 2>/dev/null &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=Hollyvane throw-away signer" \
      -keyout "$d/signer.key" -out "$d/signer.csr" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$d/signer.ext" &&
    openssl x509 -req -days 1 -in "$d/signer.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
      -extfile "$d/signer.ext" -out "$d/signer.pem" 2>/dev/null &&
    openssl rand -base64 24 >"$d/password" &&
    openssl pkcs12 -export -inkey "$d/signer.key" -in "$d/signer.pem" -certfile "$d/ca.pem" \
      -passout "file:$d/password" -out "$d/signer.p12"
}

# signed_by_test_signer FILE: its signature verifies against the throw-away authority alone
# and names the throw-away signer; osslsigncode's verdict in $verdict.
signed_by_test_signer() {
  local out
  out=$(osslsigncode verify -CAfile "$certs/ca.pem" -in "$1" 2>&1)
  verdict=$(grep -E '^(Signature verification|Number of verified signatures):|^Failed$' <<<"$out" | tr -s ' \t\n' ' ')
  grep -q '^Signature verification: ok$' <<<"$out" && grep -q 'Subject: /CN=Hollyvane throw-away signer$' <<<"$out"
}

# The values of a registry key as "reg query" prints them; value_of TEXT NAME: one value's data.
reg_dump() {
  local out
  out=$("$wine" reg query "$1" 2>/dev/null) && tr -d '\r' <<<"$out"
}
value_of() { awk -v name="$2" '$1 == name && $2 ~ /^REG_/ { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print; exit }' <<<"$1"; }

# The Unix path of a C:\ path in the prefix.
unix_path() {
  local p=$1
  p=${p#[Cc]:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}

# uninstall_silently COMMAND: runs the silent uninstall command of the installed-programs
# entry, then waits for its work to end (the uninstaller runs on from a copy of itself in the
# temporary folder, so that it can delete itself: its install folder going is its last step).
uninstall_silently() {
  local quiet=$1 exe folder
  [ -n "$quiet" ] || return
  exe=${quiet#\"}
  exe=$(unix_path "${exe%%\"*}")
  folder=$(dirname "$exe")
  # shellcheck disable=SC2086
  "$wine" "$exe" ${quiet##*\" } >/dev/null 2>&1 &
  wait_for $! 60
  for _ in $(seq 1 300); do
    [ -d "$folder" ] || break
    sleep 0.1
  done
}

certs=$work/certs
signed=$work/signed
mkdir -p "$signed"
cp "$saver" "$signed/hollyvane-christmas.scr"
if make_test_certificate "$certs" >"$work/certificate.log" 2>&1 &&
  HV_SIGN_PKCS12=$certs/signer.p12 HV_SIGN_PASSWORD_FILE=$certs/password \
    "$root/packaging/windows/make_installer.sh" "$signed" "$build/installer.nsh" >"$work/pack.log" 2>&1; then
  for f in hollyvane-christmas.scr hollyvane-christmas-setup.exe; do
    if signed_by_test_signer "$signed/$f"; then
      pass "$f signed with a throw-away certificate verifies against its authority (${verdict% })"
    else
      fail "$f signed with a throw-away certificate verifies against its authority" "$verdict"
    fi
  done
else
  fail "the screen saver and the installer are signed with a throw-away certificate" \
    "$(tail -3 "$work/certificate.log" "$work/pack.log" | tr -s '\n' ' ')"
fi
# The sums are those of the files as they are shipped: the signed ones after signing.
for dir in "$build" "$signed"; do
  what="the build's SHA256SUMS"
  [ "$dir" = "$signed" ] && what="the signed files' SHA256SUMS"
  if out=$(cd "$dir" && sha256sum -c SHA256SUMS 2>&1); then
    pass "$what match the screen saver and the installer (sha256sum -c)"
  else
    fail "$what match the screen saver and the installer (sha256sum -c)" "$(tr -s '\n' ' ' <<<"$out")"
  fi
done

# The winget manifest build-windows.sh wrote: valid against winget's schemas, for this installer.
manifest=$build/winget/$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$build/installer.nsh")
if out=$(/usr/bin/python3 "$root/tests/win/winget_check.py" "$manifest" "$build/hollyvane-christmas-setup.exe" \
  "$root/packaging/windows/winget" 2>&1); then
  pass "the winget manifest ($(ls "$manifest" | tr '\n' ' ')) is valid against winget's 1.10.0 schemas and carries the installer's SHA-256"
else
  fail "the winget manifest is valid against winget's 1.10.0 schemas and carries the installer's SHA-256" "$(tr -s '\n' ' ' <<<"$out")"
fi

# The signed installer: the screen saver in the system folder and the user's, its
# uninstaller signed and in the installed-programs list; then its silent uninstall.
start=$(date +%s%N)
"$wine" "$signed/hollyvane-christmas-setup.exe" /S >/dev/null 2>&1 &
wait_for $! 60
ms=$((($(date +%s%N) - start) / 1000000))
if [ "$code" = 0 ] && cmp -s "$installed" "$signed/hollyvane-christmas.scr"; then
  pass "the installer's /S run puts the signed screen saver into system32 as 'Hollyvane Christmas.scr' ($ms ms)"
else
  fail "the installer's /S run puts the signed screen saver into system32 as 'Hollyvane Christmas.scr'" \
    "code $code, $(ls "$(dirname "$installed")" | grep -i '\.scr$' | tr '\n' ' ')"
fi
desktop=$(reg_dump "$desktop_key")
chosen=$(value_of "$desktop" SCRNSAVE.EXE)
resolved=""
[ -n "$chosen" ] && resolved=$("$wine" winepath -u "$chosen" 2>/dev/null | tr -d '\r')
if [ -n "$resolved" ] && [ "$resolved" -ef "$installed" ] && [ "$(value_of "$desktop" ScreenSaveActive)" = 1 ]; then
  pass "/S makes it the user's screen saver (SCRNSAVE.EXE $chosen, active)"
else
  fail "/S makes it the user's screen saver" "SCRNSAVE.EXE '${chosen}', ScreenSaveActive '$(value_of "$desktop" ScreenSaveActive)'"
fi
entry=$(reg_dump "$uninstall_key")
quiet=$(value_of "$entry" QuietUninstallString)
uninstaller=${quiet#\"}
uninstaller=$(unix_path "${uninstaller%%\"*}")
if [ "$(value_of "$entry" DisplayName)" = "Hollyvane Christmas" ] && [ "$(value_of "$entry" DisplayVersion)" = "$version" ] &&
  [ "$(value_of "$entry" DisplayIcon)" = 'C:\windows\system32\Hollyvane Christmas.scr,0' ] &&
  [ "$(value_of "$entry" UninstallString) /S" = "$quiet" ] && [ -f "$uninstaller" ] &&
  [ "$(value_of "$entry" Publisher)" = "The Hollyvane Christmas authors" ] &&
  [ -n "$(value_of "$entry" URLInfoAbout)" ] && [ -n "$(value_of "$entry" HelpLink)" ] &&
  cmp -s "$(dirname "$uninstaller")/THIRD-PARTY-NOTICES.txt" "$signed/THIRD-PARTY-NOTICES.txt" &&
  cmp -s "$(dirname "$uninstaller")/LICENSE.txt" "$signed/LICENSE.txt"; then
  pass "/S lists it in the installed programs: Hollyvane Christmas $version, its publisher and links, a silent uninstall command; the licence and notices beside the uninstaller"
else
  fail "/S lists it in the installed programs" "$(tr -s ' \n' ' ' <<<"$entry")"
fi
if signed_by_test_signer "$uninstaller"; then
  pass "the installed uninstaller is signed as well"
else
  fail "the installed uninstaller is signed as well" "$verdict"
fi
uninstall_silently "$quiet"
desktop=$(reg_dump "$desktop_key")
entry=$(reg_dump "$uninstall_key")
if [ ! -e "$installed" ] && [ ! -e "$uninstaller" ] && [ -z "$entry" ] && [ -z "$(value_of "$desktop" SCRNSAVE.EXE)" ]; then
  pass "the uninstaller's /S run removes the screen saver, itself and its entry, and the user's screen-saver setting"
else
  fail "the uninstaller's /S run removes the screen saver, itself and its entry, and the user's screen-saver setting" \
    "saver $( [ -e "$installed" ] && echo kept || echo gone), entry '${entry:0:60}', SCRNSAVE.EXE '$(value_of "$desktop" SCRNSAVE.EXE)'"
fi

# The build's own installer; a user who then chose another screen saver keeps it when this one goes.
"$wine" "$build/hollyvane-christmas-setup.exe" /S >/dev/null 2>&1 &
wait_for $! 60
if [ "$code" = 0 ] && cmp -s "$installed" "$saver"; then
  pass "the build's own installer installs the build's screen saver"
else
  fail "the build's own installer installs the build's screen saver" "code $code"
fi
other='C:\windows\system32\scrnsave.scr'
"$wine" reg add "$desktop_key" /v SCRNSAVE.EXE /t REG_SZ /d "$other" /f >/dev/null 2>&1
uninstall_silently "$quiet"
chosen=$(value_of "$(reg_dump "$desktop_key")" SCRNSAVE.EXE)
if [ ! -e "$installed" ] && [ "$chosen" = "$other" ]; then
  pass "the uninstaller leaves another screen saver chosen by the user as it is"
else
  fail "the uninstaller leaves another screen saver chosen by the user as it is" \
    "saver $( [ -e "$installed" ] && echo kept || echo gone), SCRNSAVE.EXE '$chosen'"
fi
"$wine" reg delete "$desktop_key" /v SCRNSAVE.EXE /f >/dev/null 2>&1

# ---------------------------------------------------------------- installing over a running screen saver, a downgrade
# pack_version VERSION DIR TAG: the build's screen saver with TAG appended (so that each copy's
# bytes differ; Windows ignores bytes past the image) packed as version VERSION into DIR.
pack_version() {
  mkdir -p "$2" && cp "$saver" "$2/hollyvane-christmas.scr" && printf '%s' "$3" >>"$2/hollyvane-christmas.scr" &&
    sed "s/^!define VERSION \".*\"\$/!define VERSION \"$1\"/" "$build/installer.nsh" >"$2/installer.nsh" &&
    "$root/packaging/windows/make_installer.sh" "$2" "$2/installer.nsh" >"$2/pack.log" 2>&1
}
# run_setup COMMANDLINE: an installer's or uninstaller's Windows command line, run through
# hv-run-wait (wine passes a Unix parent only the low 8 bits of an exit code), waited for (at
# most 90 s); its whole exit code in $code.
run_setup() {
  local report=$work/exit-code
  rm -f "$report"
  "$wine" "$build/hv-run-wait.exe" "$(winpath "$report")" "$1" >/dev/null 2>&1 &
  wait_for $! 90
  [ "$code" = 0 ] && code=$(tr -d '\r\n' <"$report" 2>/dev/null)
}
installed_version() { value_of "$(reg_dump "$uninstall_key")" DisplayVersion; }
# The installed screen saver's /s, as Windows starts it; its wine process in $running (0 once it
# has not stayed up for 3 s).
start_installed_saver() {
  SDL_AUDIODRIVER=dummy "$wine" 'C:\windows\system32\Hollyvane Christmas.scr' /s >/dev/null 2>&1 &
  running=$!
  sleep 3
  kill -0 "$running" 2>/dev/null || running=0
}
# hold_installed: hv-hold-file keeps the installed file open as a copy that cannot be ended
# would; its wine process in $holder, 0 when it could not.
hold_installed() {
  local ready=$work/held
  rm -f "$ready"
  "$wine" "$build/hv-hold-file.exe" 'C:\windows\system32\Hollyvane Christmas.scr' "$(winpath "$ready")" >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 1 100); do
    grep -q held "$ready" 2>/dev/null && return
    sleep 0.1
  done
  kill "$holder" 2>/dev/null
  holder=0
}
# uninstall_in_place: the installed uninstaller's silent run where it lies (NSIS's _?= switch,
# last and unquoted), so that its exit code is the command's: in $code. The uninstaller is then
# left to whoever ran it so: it goes here.
uninstall_in_place() {
  local folder='C:\Program Files\Hollyvane Christmas'
  run_setup "\"$folder\\uninstall.exe\" /S _?=$folder"
  rm -rf "$(unix_path "$folder")"
}
setup_of() { printf '"%s" %s' "$(winpath "$1")" "${*:2}"; }

newer="${version%.*}.$((${version##*.} + 90))"
newest="${version%.*}.$((${version##*.} + 91))"
if pack_version "$newer" "$work/newer" newer && pack_version "$newest" "$work/newest" newest; then
  run_setup "$(setup_of "$build/hollyvane-christmas-setup.exe" /S)"
  start_installed_saver
  run_setup "$(setup_of "$work/newer/hollyvane-christmas-setup.exe" /S)"
  ended=no
  if [ "$running" != 0 ]; then
    setup_code=$code
    wait_for "$running" 15
    [ "$code" != timeout ] && ended=yes
    code=$setup_code
  fi
  if [ "$running" != 0 ] && [ "$code" = 0 ] && [ "$ended" = yes ] &&
    cmp -s "$installed" "$work/newer/hollyvane-christmas.scr" && [ "$(installed_version)" = "$newer" ]; then
    pass "a silent install ($newer) while /s runs ends the screen saver, replaces it and lists $newer"
  else
    fail "a silent install ($newer) while /s runs ends the screen saver, replaces it and lists $newer" \
      "saver started: $([ "$running" != 0 ] && echo yes || echo no), code $code, ended $ended, listed $(installed_version)"
  fi

  hold_installed
  run_setup "$(setup_of "$work/newest/hollyvane-christmas-setup.exe" /S)"
  if [ "$holder" != 0 ] && [ "$code" = 32 ] && cmp -s "$installed" "$work/newer/hollyvane-christmas.scr" &&
    [ "$(installed_version)" = "$newer" ]; then
    pass "a silent install over a copy it cannot end fails with code 32 and keeps $newer, file and entry"
  else
    fail "a silent install over a copy it cannot end fails with code 32 and keeps $newer, file and entry" \
      "held: $([ "$holder" != 0 ] && echo yes || echo no), code $code, listed $(installed_version)"
  fi
  [ "$holder" != 0 ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null

  run_setup "$(setup_of "$build/hollyvane-christmas-setup.exe" /S)"
  if [ "$code" = 1638 ] && cmp -s "$installed" "$work/newer/hollyvane-christmas.scr" && [ "$(installed_version)" = "$newer" ]; then
    pass "a silent downgrade to $version is refused with code 1638; $newer stays"
  else
    fail "a silent downgrade to $version is refused with code 1638; $newer stays" "code $code, listed $(installed_version)"
  fi
  run_setup "$(setup_of "$build/hollyvane-christmas-setup.exe" /S /ALLOWDOWNGRADE)"
  if [ "$code" = 0 ] && cmp -s "$installed" "$saver" && [ "$(installed_version)" = "$version" ]; then
    pass "/S /ALLOWDOWNGRADE installs $version over $newer"
  else
    fail "/S /ALLOWDOWNGRADE installs $version over $newer" "code $code, listed $(installed_version)"
  fi

  start_installed_saver
  uninstall_in_place
  ended=no
  if [ "$running" != 0 ]; then
    setup_code=$code
    wait_for "$running" 15
    [ "$code" != timeout ] && ended=yes
    code=$setup_code
  fi
  if [ "$ended" = yes ] && [ "$code" = 0 ] && [ ! -e "$installed" ] &&
    [ -z "$(reg_dump "$uninstall_key")" ]; then
    pass "a silent uninstall while /s runs ends the screen saver, removes it and its entry (code 0)"
  else
    fail "a silent uninstall while /s runs ends the screen saver, removes it and its entry (code 0)" \
      "code $code, saver ended $ended, file $([ -e "$installed" ] && echo kept || echo gone), entry '$(reg_dump "$uninstall_key" | head -c 60)'"
  fi

  run_setup "$(setup_of "$build/hollyvane-christmas-setup.exe" /S)"
  hold_installed
  uninstall_in_place
  pending=$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null | tr -d '\r')
  if [ "$holder" != 0 ] && [ "$code" = 3010 ] && [ -z "$(reg_dump "$uninstall_key")" ] && grep -qi 'Hollyvane Christmas.scr' <<<"$pending"; then
    pass "a silent uninstall over a copy it cannot end removes the entry, leaves the file to the restart, code 3010"
  else
    fail "a silent uninstall over a copy it cannot end removes the entry, leaves the file to the restart, code 3010" \
      "held: $([ "$holder" != 0 ] && echo yes || echo no), code $code, entry '$(reg_dump "$uninstall_key" | head -c 60)'"
  fi
  [ "$holder" != 0 ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  # What the restart would do.
  rm -f "$installed"
  "$wine" reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations /f >/dev/null 2>&1
else
  fail "installers of versions $newer and $newest are packed" "$(tail -3 "$work/newer/pack.log" "$work/newest/pack.log" 2>/dev/null | tr -s '\n' ' ')"
fi

# ---------------------------------------------------------------- the display powered off
# hv-power-host stands in for the system telling the scene that the display
# went off, then on. While it is off the music's file stops growing (the
# output is closed); once it is on the file grows again (SDL's disk driver
# starts it afresh at each opening).
display_power_case() {
  local raw=$work/power.raw power=$build/hv-power-host.exe
  rm -f "$raw"
  # A second of music written: the track plays.
  start_music_scene "$raw"
  local pid=$scene_pid
  local playing off1 off2 on1 on2
  playing=$(file_bytes "$raw")
  "$wine" "$power" off "$(winpath "$work/power-off.txt")" >/dev/null 2>&1
  # The next frame closes the output; under wine a frame may take a while.
  off1=$(file_bytes "$raw")
  for _ in $(seq 1 20); do
    sleep 0.5
    [ "$(file_bytes "$raw")" = "$off1" ] && break
    off1=$(file_bytes "$raw")
  done
  sleep 3
  off2=$(file_bytes "$raw")
  "$wine" "$power" on "$(winpath "$work/power-on.txt")" >/dev/null 2>&1
  sleep 1
  on1=$(file_bytes "$raw")
  sleep 3
  on2=$(file_bytes "$raw")
  local win
  win=$(xdotool search --onlyvisible --class 'hollyvane-christmas' 2>/dev/null | head -1)
  [ -n "$win" ] && xdotool windowfocus "$win" 2>/dev/null
  xdotool key a
  wait_for "$pid" 15
  local sent
  sent=$(cat "$work/power-off.txt" "$work/power-on.txt" 2>/dev/null | tr -d '\r' | tr '\n' ' ')
  local figures="playing $playing bytes; off: $off1 then $off2 bytes 3 s later; on: $on1 then $on2 bytes 3 s later; host: $sent"
  echo "display power: $figures"
  if [ "$sent" = "sent sent " ] && [ "$playing" -gt 176400 ] && [ "$off1" -gt 0 ] && [ "$off1" = "$off2" ] &&
    [ "$on2" -gt "$on1" ] && [ "$((on2 - on1))" -gt 176400 ]; then
    pass "/s: the music's file stops growing while the display is off and grows again once it is on"
  else
    fail "/s: the music's file stops growing while the display is off and grows again once it is on" "$figures"
  fi
  if [ "$code" = 0 ]; then pass "/s ends with code 0 after the display's sleep"; else fail "/s ends with code 0 after the display's sleep" "got $code"; fi
}
display_power_case

# ---------------------------------------------------------------- two monitors
# Xvfb shows one monitor whatever its options; Xorg with the dummy driver
# (as root) gives two, laid side by side: 1920x1080 at 0,0 (the primary) and
# 1280x1024 at 1920,0. start_two_monitors: that server, its number in $DISPLAY.
start_two_monitors() {
  "$wineserver" -k 2>/dev/null; "$wineserver" -w
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""; }
  local config=$work/xorg.conf pipe=$work/xorgfd n
  printf '%s\n' 'Section "Device"' '  Identifier "dummy"' '  Driver "dummy"' '  VideoRam 256000' 'EndSection' \
    'Section "Monitor"' '  Identifier "monitor"' '  HorizSync 5.0-1000.0' '  VertRefresh 5.0-200.0' 'EndSection' \
    'Section "Screen"' '  Identifier "screen"' '  Device "dummy"' '  Monitor "monitor"' '  DefaultDepth 24' \
    '  SubSection "Display"' '    Depth 24' '    Virtual 3200 1200' '  EndSubSection' 'EndSection' >"$config"
  rm -f "$pipe" && mkfifo "$pipe"
  Xorg -displayfd 3 -config "$config" -noreset -nolisten tcp -logfile "$work/xorg.log" 3>"$pipe" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r n <"$pipe"
  export DISPLAY=:$n
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xrandr --newmode 1280x1024_60 109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync &&
    xrandr --addmode DUMMY1 1280x1024_60 &&
    xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary --output DUMMY1 --mode 1280x1024_60 --right-of DUMMY0 &&
    xrandr --listmonitors | grep -q '^Monitors: 2' || return 1
  "$wineserver" -p
  "$wine" cmd /c exit >/dev/null 2>&1
}

# The scene on the first monitor, the second black; a key typed into the
# second (the keyboard's focus moved to its window) ends the scene with code 0.
two_monitors_case() {
  local what="/s on two monitors: the scene on the primary, the second black, a key there ends it with code 0"
  if [ "$(id -u)" -ne 0 ] || ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    echo "SKIP: $what (needs root and Xorg with the dummy driver: xserver-xorg-core xserver-xorg-video-dummy)"
    return
  fi
  if ! start_two_monitors; then
    fail "$what" "Xorg with two dummy monitors did not start: $(tail -3 "$work/xorg.log" 2>/dev/null | tr '\n' ' ')"
    return
  fi
  local before=$shots/two-monitors-desktop.png shot=$shots/two-monitors.png
  # A grey desktop, which the scene's cover must hide on the second monitor.
  xsetroot -solid '#808080'
  import -window root "$before"
  printf '\xef\xbb\xbf\r\n[Music]\r\nA = 0\r\nV = 50\r\n' >"$settings_dir/Settings.pref"
  "$wine" "$saver" /s >/dev/null 2>&1 &
  local pid=$!
  local colours=0 second=1
  for _ in $(seq 1 40); do
    sleep 1
    import -window root "$shot" 2>/dev/null
    colours=$(convert "$shot" -crop 1920x1080+0+0 +repage -format '%k' info: 2>/dev/null)
    [ "${colours:-0}" -gt 1000 ] && break
  done
  second=$(convert "$shot" -crop 1280x1024+1920+0 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info: 2>/dev/null)
  local shown
  shown=$(convert "$before" -crop 1280x1024+1920+0 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info: 2>/dev/null)
  local cover="" id
  for id in $(xdotool search --onlyvisible --class 'hollyvane-christmas' 2>/dev/null); do
    xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Position: 1920,0' && cover=$id
  done
  [ -n "$cover" ] && xdotool windowfocus --sync "$cover" key a 2>/dev/null
  wait_for "$pid" 15
  local figures="primary $colours colours, second monitor brightest $second (desktop before: $shown), cover ${cover:-not found}, code $code"
  echo "two monitors: $figures"
  if [ "${colours:-0}" -gt 1000 ] && [ "$second" = 0 ] && [ "$shown" != 0 ] && [ -n "$cover" ] && [ "$code" = 0 ]; then
    pass "$what"
  else
    fail "$what" "$figures"
  fi
}
two_monitors_case

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
