#!/usr/bin/env bash
# Benchmarks of the real program on virtual displays: CPU beside xsnow, start-up, preview cost, memory (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bench/run.sh [side-by-side|ratios|startup|startup-vs|preview|memory|hack-end|all]   (default: all)

Knobs (environment):
  HV_BINARY                 program to measure (default build/hollyvane-christmas)
  HV_BENCH_SIZE             screen size of every virtual display (default 1920x1080)
  HV_BENCH_SETTLE           seconds before a CPU window opens (default 5)
  HV_BENCH_WINDOW           seconds of a CPU window (default 20)
  HV_BENCH_ROUNDS           rounds of side-by-side and preview (default 2)
  HV_BENCH_STARTUP_RUNS     runs of each start-up case (default 3; 10 for startup-vs)
  HV_BINARY_B               startup-vs: the program B, measured against HV_BINARY (A) (default HV_BINARY)
  HV_BENCH_ENV_A, HV_BENCH_ENV_B
                            startup-vs: extra environment for A and for B, as NAME=VALUE words
  HV_BENCH_HOLD_MS          how long a start-up run goes on after its first frame
                            (and first note) before its peak memory is read (default 3000)
  HV_BENCH_MEMORY_SECONDS   length of the memory run (default 600)
  HV_BENCH_MEMORY_INTERVAL  seconds between memory samples (default 30)
  HV_BENCH_END_RUNS         runs of the hack-end measurement (default 5)
  HV_XSNOW                  the xsnow program (default /usr/games/xsnow)
EOF
}

mode="${1:-all}"
case "$mode" in
  side-by-side|ratios|startup|startup-vs|preview|memory|hack-end|all) ;;
  -h|--help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

binary="${HV_BINARY:-$PWD/build/hollyvane-christmas}"
size="${HV_BENCH_SIZE:-1920x1080}"
settle="${HV_BENCH_SETTLE:-5}"
window="${HV_BENCH_WINDOW:-20}"
rounds="${HV_BENCH_ROUNDS:-2}"
startupRuns="${HV_BENCH_STARTUP_RUNS:-3}"
[ "$mode" = startup-vs ] && startupRuns="${HV_BENCH_STARTUP_RUNS:-10}"
binaryB="${HV_BINARY_B:-$binary}"
envA="${HV_BENCH_ENV_A:-}"
envB="${HV_BENCH_ENV_B:-}"
holdMs="${HV_BENCH_HOLD_MS:-3000}"
memorySeconds="${HV_BENCH_MEMORY_SECONDS:-600}"
memoryInterval="${HV_BENCH_MEMORY_INTERVAL:-30}"
endRuns="${HV_BENCH_END_RUNS:-5}"
xsnow="${HV_XSNOW:-/usr/games/xsnow}"
hz="$(getconf CLK_TCK)"

die() { echo "bench/run.sh: $*" >&2; exit 1; }

[ -x "$binary" ] || die "no program at $binary (build it with scripts/build.sh, or set HV_BINARY)"
[ -x "$binaryB" ] || die "no program at $binaryB (HV_BINARY_B)"
command -v Xvfb >/dev/null || die "Xvfb is missing (apt-get install xvfb)"
command -v cc >/dev/null || die "no C compiler (apt-get install build-essential libx11-dev)"
if [ "$mode" = side-by-side ] || [ "$mode" = ratios ] || [ "$mode" = all ]; then
  if [ ! -x "$xsnow" ]; then
    echo "Installing xsnow (the yardstick of the side-by-side benchmark)"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq xsnow >/dev/null
  fi
  [ -x "$xsnow" ] || die "xsnow is missing at $xsnow"
fi

work="$(mktemp -d /tmp/hvbench.XXXXXX)"
started=()  # every process this script started and has not stopped yet

# True while a process runs (a child that has ended but is not reaped yet counts as ended).
running() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

stop() {  # stop PID: ends one process this script started (SIGTERM, SIGKILL 5 s later) and reaps it
  kill "$1" 2>/dev/null || true
  local i
  for i in $(seq 50); do running "$1" || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local kept=() p
  for p in "${started[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  started=("${kept[@]+"${kept[@]}"}")
}

cleanup() {
  local p
  for p in "${started[@]+"${started[@]}"}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/bin"
for helper in first_frame floor_window host_window; do
  cc -O2 -Wall -Wextra -Werror -o "$work/bin/$helper" "bench/$helper.c" -lX11
done
cc -O2 -Wall -Wextra -Werror -o "$work/bin/frame_floor" bench/frame_floor.c -lX11 -lXext ||
  die "cannot build bench/frame_floor.c (apt-get install libxext-dev)"
if [ "$mode" = startup ] || [ "$mode" = all ]; then
  # shellcheck disable=SC2046  # pkg-config's flags are separate words
  cc -O2 -Wall -Wextra -Werror -o "$work/bin/sdl_floor" bench/sdl_floor.c $(pkg-config --cflags --libs sdl2) ||
    die "cannot build bench/sdl_floor.c (apt-get install libsdl2-dev pkg-config)"
fi

# Starts an Xvfb of its own on a free display number (of the size given, else
# HV_BENCH_SIZE); sets xvfbPid and display.
start_xvfb() {
  local numberFile="$work/display.$RANDOM$RANDOM" i screenSize="${1:-$size}"
  : >"$numberFile"
  Xvfb -displayfd 3 -screen 0 "${screenSize}x24" -br -noreset -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  xvfbPid=$!
  started+=("$xvfbPid")
  for i in $(seq 200); do
    [ "$(wc -l <"$numberFile")" -ge 1 ] && break
    kill -0 "$xvfbPid" 2>/dev/null || die "Xvfb did not start"
    sleep 0.05
  done
  display=":$(head -n1 "$numberFile")"
  [ "$display" != ":" ] || die "Xvfb gave no display number"
}

# A settings folder with music on (1) or off (0); prints its XDG_CONFIG_HOME.
settings_home() {
  local home="$work/config-$1-$RANDOM$RANDOM"
  mkdir -p "$home/Hollyvane Christmas 2019"
  printf '\xef\xbb\xbf\r\n[Music]\r\nA = %s\r\nV = 50\r\n' "$1" >"$home/Hollyvane Christmas 2019/Settings.pref"
  echo "$home"
}

# CPU ticks (user + system, all threads) a process has used so far.
ticks() {
  local stat fields
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  # The fields after the command name, which may hold blanks: utime and stime are the 12th and 13th.
  read -r -a fields <<<"${stat##*) }"
  echo $(( fields[11] + fields[12] ))
}

now_ns() { date +%s%N; }

# cpu_window PID XVFB: waits the settle time, then sets cpuProgram and
# cpuServer to the CPU % of one core that each used over the window.
cpu_window() {
  sleep "$settle"
  kill -0 "$1" 2>/dev/null || die "the measured program ended during the settle time"
  local p0 x0 t0 p1 x1 t1
  p0=$(ticks "$1"); x0=$(ticks "$2"); t0=$(now_ns)
  sleep "$window"
  p1=$(ticks "$1") || die "the measured program ended during the window"
  x1=$(ticks "$2"); t1=$(now_ns)
  cpuProgram=$(awk -v p=$((p1 - p0)) -v t=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * p / hz / (t / 1e9) }')
  cpuServer=$(awk -v x=$((x1 - x0)) -v t=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * x / hz / (t / 1e9) }')
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mean() { awk '{ s += $1 } END { if (NR) printf "%.1f\n", s / NR; else print "-" }'; }

# One side-by-side measurement of "ours" or "xsnow" (sets cpuProgram and cpuServer).
measure_scene() {
  local who="$1" pid
  start_xvfb
  if [ "$who" = ours ]; then
    DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 0)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
      "$binary" /s >/dev/null 2>&1 &
  else
    # A fresh home each time: xsnow keeps its settings in ~/.xsnowrc.
    local home="$work/xsnow-home-$RANDOM$RANDOM"
    mkdir -p "$home"
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" DISPLAY="$display" \
      "$xsnow" >/dev/null 2>&1 &
  fi
  pid=$!
  started+=("$pid")
  cpu_window "$pid" "$xvfbPid"
  stop "$pid"
  stop "$xvfbPid"
}

side_by_side() {
  echo "== side-by-side: hollyvane-christmas /s (music off) against xsnow, each alone on its own ${size} Xvfb"
  echo "   settle ${settle} s, window ${window} s, ${rounds} rounds (ABBA order); CPU in % of one core"
  echo "   load before: $(load)"
  printf '   %-6s %-7s %8s %8s %8s\n' round who program Xvfb total
  local r who ours=() oursX=() snow=() snowX=() order
  for r in $(seq "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then order="ours xsnow"; else order="xsnow ours"; fi
    for who in $order; do
      measure_scene "$who"
      set -- "$cpuProgram" "$cpuServer"
      printf '   %-6s %-7s %8.1f %8.1f %8.1f\n' "$r" "$who" "$1" "$2" "$(awk -v a="$1" -v b="$2" 'BEGIN { print a + b }')"
      if [ "$who" = ours ]; then ours+=("$1"); oursX+=("$2"); else snow+=("$1"); snowX+=("$2"); fi
    done
  done
  local o ox s sx
  o=$(printf '%s\n' "${ours[@]}" | mean); ox=$(printf '%s\n' "${oursX[@]}" | mean)
  s=$(printf '%s\n' "${snow[@]}" | mean); sx=$(printf '%s\n' "${snowX[@]}" | mean)
  echo "   load after: $(load)"
  awk -v o="$o" -v ox="$ox" -v s="$s" -v sx="$sx" 'BEGIN {
    printf "   mean   ours   %8.1f %8.1f %8.1f\n", o, ox, o + ox
    printf "   mean   xsnow  %8.1f %8.1f %8.1f\n", s, sx, s + sx
    printf "   ratio ours/xsnow (program + X server): %.2f   goal: at most 0.33\n", (o + ox) / (s + sx)
  }'
}

# One measurement of the four-mode comparison: case (scene, hack, preview),
# screen size, host window size (hack and preview), who (ours, xsnow); sets
# cpuProgram and cpuServer.
measure_mode() {
  local kind="$1" screenSize="$2" hostSize="$3" who="$4" pid host="" id="" home
  start_xvfb "$screenSize"
  if [ "$kind" != scene ]; then
    # shellcheck disable=SC2086  # the size is two words
    DISPLAY="$display" "$work/bin/host_window" ${hostSize/x/ } >"$work/host-id" &
    host=$!
    started+=("$host")
    for _ in $(seq 100); do id=$(head -n1 "$work/host-id"); [ -n "$id" ] && break; sleep 0.05; done
    [ -n "$id" ] || die "the host window did not appear"
  fi
  if [ "$who" = floor ]; then
    DISPLAY="$display" "$work/bin/frame_floor" "$id" >/dev/null 2>&1 &
  elif [ "$who" = ours ]; then
    local args=(/s)
    [ "$kind" = hack ] && args=(--window-id "$id")
    [ "$kind" = preview ] && args=(/p "$id")
    DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 0)" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=disk \
      SDL_DISKAUDIOFILE=/dev/null "$binary" "${args[@]}" >/dev/null 2>&1 &
  else
    home="$work/xsnow-home-$RANDOM$RANDOM"
    mkdir -p "$home"
    local args=()
    [ "$kind" != scene ] && args=(-id "$id")
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" DISPLAY="$display" \
      "$xsnow" "${args[@]}" >/dev/null 2>&1 &
  fi
  pid=$!
  started+=("$pid")
  cpu_window "$pid" "$xvfbPid"
  stop "$pid"
  [ -z "$host" ] || stop "$host"
  stop "$xvfbPid"
}

# The four modes against xsnow in the same place, each program alone on its
# own X server, rounds in ABBA order; the ratios of program + X server.
ratios() {
  echo "== ratios: ours / xsnow, CPU of program + X server, each alone on its own Xvfb"
  echo "   settle ${settle} s, window ${window} s, ${rounds} rounds (ABBA order); CPU in % of one core"
  echo "   load before: $(load)"
  printf '   %-16s %-6s %-6s %8s %8s %8s\n' case round who program Xvfb total
  local cases=("scene 1920x1080 - 0.15" "scene 1280x720 - 0.2" "hack 1920x1080 1920x1080 0.2" "preview 1920x1080 320x180 0.2")
  local c r who order kind screenSize hostSize goal label summary="" previewSnow=""
  for c in "${cases[@]}"; do
    read -r kind screenSize hostSize goal <<<"$c"
    label="$kind $([ "$kind" = scene ] && echo "$screenSize" || echo "$hostSize")"
    local ours=() snow=()
    for r in $(seq "$rounds"); do
      if [ $((r % 2)) -eq 1 ]; then order="ours xsnow"; else order="xsnow ours"; fi
      for who in $order; do
        measure_mode "$kind" "$screenSize" "$hostSize" "$who"
        set -- "$cpuProgram" "$cpuServer"
        printf '   %-16s %-6s %-6s %8.1f %8.1f %8.1f\n' "$label" "$r" "$who" "$1" "$2" \
          "$(awk -v a="$1" -v b="$2" 'BEGIN { print a + b }')"
        if [ "$who" = ours ]; then ours+=("$(awk -v a="$1" -v b="$2" 'BEGIN { print a + b }')")
        else snow+=("$(awk -v a="$1" -v b="$2" 'BEGIN { print a + b }')"); fi
      done
    done
    local o s
    o=$(printf '%s\n' "${ours[@]}" | mean); s=$(printf '%s\n' "${snow[@]}" | mean)
    [ "$kind" = preview ] && previewSnow="$s"
    summary+="$(awk -v l="$label" -v o="$o" -v s="$s" -v g="$goal" 'BEGIN {
      printf "   %-16s ours %6.1f %%  xsnow %6.1f %%  ratio %.3f  goal: at most %s%s", l, o, s, o / s, g, (o / s <= g ? "" : "  (missed)") }')"$'\n'
  done
  # What a picture changing at the preview's rate costs with no drawing at
  # all (bench/frame_floor.c), in the same pane: the part of the preview's
  # figure that no drawing can take away.
  local floors=() f
  for r in $(seq "$rounds"); do
    measure_mode preview 1920x1080 320x180 floor
    f=$(awk -v a="$cpuProgram" -v b="$cpuServer" 'BEGIN { print a + b }')
    printf '   %-16s %-6s %-6s %8.1f %8.1f %8.1f\n' "preview floor" "$r" floor "$cpuProgram" "$cpuServer" "$f"
    floors+=("$f")
  done
  f=$(printf '%s\n' "${floors[@]}" | mean)
  summary+="$(awk -v f="$f" -v s="$previewSnow" 'BEGIN {
    printf "   %-16s floor %5.1f %%  xsnow %6.1f %%  ratio %.3f  (no drawing: a sleep and four rectangles a frame)", "preview floor", f, s, f / s }')"$'\n'
  echo "   load after: $(load)"
  echo "   mean of the rounds, program + X server:"
  echo -n "$summary"
}

# One start-up measurement: "floor", "sdl", "off", "on", or "A" and "B" (music
# off, startup-vs); sets startupLine to first_frame's line.
measure_startup() {
  local kind="$1" audio="$work/audio-$RANDOM$RANDOM.raw" out="" extra
  start_xvfb
  case "$kind" in
    A|B)
      if [ "$kind" = A ]; then extra="$envA"; else extra="$envB"; fi
      # shellcheck disable=SC2086  # the extra environment is NAME=VALUE words
      out=$(env DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 0)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
        $extra "$work/bin/first_frame" -t 60000 -h "$holdMs" -- "$([ "$kind" = A ] && echo "$binary" || echo "$binaryB")" /s) || true ;;
    floor)
      out=$(DISPLAY="$display" "$work/bin/first_frame" -t 60000 -h "$holdMs" -- "$work/bin/floor_window") || true ;;
    sdl)
      out=$(DISPLAY="$display" "$work/bin/first_frame" -t 60000 -h "$holdMs" -- "$work/bin/sdl_floor") || true ;;
    off)
      out=$(DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 0)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
        "$work/bin/first_frame" -t 60000 -h "$holdMs" -- "$binary" /s) || true ;;
    on)
      out=$(DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 1)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
        "$work/bin/first_frame" -t 60000 -a "$audio" -h "$holdMs" -- "$binary" /s) || true ;;
  esac
  rm -f "$audio"
  stop "$xvfbPid"
  startupLine="$out"
}

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

startup() {
  echo "== start-up: exec to the first change of the screen's centre pixel, each run on a fresh ${size} Xvfb"
  echo "   ${startupRuns} runs of each case, alternating; peak memory (VmHWM) read ${holdMs} ms after the first frame"
  echo "   (and the first note); first note = first sample of magnitude >= 1 in SDL's disk-audio output"
  echo "   load before: $(load)"
  printf '   %-4s %-6s %10s %10s %12s %10s\n' run case frame_ms note_ms note-frame peak_MB
  local cases=(floor sdl off on) r i kind line f n hwm lines=""
  for r in $(seq "$startupRuns"); do
    for i in 0 1 2 3; do
      kind="${cases[$(((r - 1 + i) % 4))]}"
      measure_startup "$kind"
      line="$startupLine"
      f=$(echo "$line" | field frame_ms); n=$(echo "$line" | field note_ms); hwm=$(echo "$line" | field hwm_kb)
      [ -n "$f" ] || { f=-1; n=-1; hwm=-1; }
      local gap="-"
      if [ "$kind" = on ] && [ "$n" != "-1" ] && [ "$f" != "-1" ]; then gap=$(awk -v a="$n" -v b="$f" 'BEGIN { printf "%.1f", a - b }'); fi
      [ "$kind" = on ] || n="-"
      printf '   %-4s %-6s %10s %10s %12s %10s\n' "$r" "$kind" "$f" "$n" "$gap" \
        "$(awk -v k="$hwm" 'BEGIN { if (k < 0) print "-"; else printf "%.1f", k / 1024 }')"
      lines+="$kind $f $gap $hwm"$'\n'
    done
  done
  echo "   load after: $(load)"
  local floorMs sdlMs offMs onMs gapMs offMb onMb floorMb sdlMb
  floorMs=$(echo -n "$lines" | awk '$1 == "floor" && $2 >= 0 { print $2 }' | median)
  sdlMs=$(echo -n "$lines" | awk '$1 == "sdl" && $2 >= 0 { print $2 }' | median)
  offMs=$(echo -n "$lines" | awk '$1 == "off" && $2 >= 0 { print $2 }' | median)
  onMs=$(echo -n "$lines" | awk '$1 == "on" && $2 >= 0 { print $2 }' | median)
  gapMs=$(echo -n "$lines" | awk '$1 == "on" && $3 != "-" { print $3 }' | median)
  floorMb=$(echo -n "$lines" | awk '$1 == "floor" && $4 >= 0 { printf "%.1f\n", $4 / 1024 }' | median)
  sdlMb=$(echo -n "$lines" | awk '$1 == "sdl" && $4 >= 0 { printf "%.1f\n", $4 / 1024 }' | median)
  offMb=$(echo -n "$lines" | awk '$1 == "off" && $4 >= 0 { printf "%.1f\n", $4 / 1024 }' | median)
  onMb=$(echo -n "$lines" | awk '$1 == "on" && $4 >= 0 { printf "%.1f\n", $4 / 1024 }' | median)
  echo "   median first frame: floor ${floorMs} ms (${floorMb} MB), SDL floor ${sdlMs} ms (${sdlMb} MB)," \
    "music off ${offMs} ms (${offMb} MB), music on ${onMs} ms (${onMb} MB)"
  awk -v fl="$floorMs" -v sdl="$sdlMs" -v off="$offMs" -v on="$onMs" -v gap="$gapMs" 'BEGIN {
    if (fl + 0 > 0 && off + 0 > 0) printf "   music off / floor: %.1f   goal: at most 6\n", off / fl
    if (fl + 0 > 0 && sdl + 0 > 0) printf "   SDL floor / floor: %.1f   music off / SDL floor: %.1f   (for reference)\n", sdl / fl, off / sdl
    if (off + 0 > 0 && on + 0 > 0) printf "   music on / music off: %.2f   goal: at most 1.1\n", on / off
    if (gap != "-") printf "   first note after first frame (median): %s ms   goal: at most 100\n", gap
    else print "   first note: not heard"
  }'
}

# Two builds (or one build in two environments) against each other, music
# off, in ABBA order so that a drift of the machine's load hits both alike.
startup_vs() {
  echo "== start-up A against B: exec to the first frame, music off, each run on a fresh ${size} Xvfb"
  echo "   A: $binary ${envA:-(no extra environment)}"
  echo "   B: $binaryB ${envB:-(no extra environment)}"
  echo "   ${startupRuns} runs of each, in the order A B B A A B B A ..."
  echo "   load before: $(load)"
  printf '   %-4s %-4s %10s\n' run case frame_ms
  local r kind f as=() bs=() pairs="" fa fb
  for r in $(seq "$startupRuns"); do
    fa=-1; fb=-1
    for kind in $([ $((r % 2)) = 1 ] && echo "A B" || echo "B A"); do
      measure_startup "$kind"
      f=$(echo "$startupLine" | field frame_ms)
      [ -n "$f" ] || f=-1
      printf '   %-4s %-4s %10s\n' "$r" "$kind" "$f"
      [ "$f" = -1 ] && continue
      if [ "$kind" = A ]; then as+=("$f"); fa="$f"; else bs+=("$f"); fb="$f"; fi
    done
    [ "$fa" != -1 ] && [ "$fb" != -1 ] && pairs+="$(awk -v a="$fa" -v b="$fb" 'BEGIN { print b - a }')"$'\n'
  done
  echo "   load after: $(load)"
  local ma mb
  ma=$(printf '%s\n' "${as[@]}" | median)
  mb=$(printf '%s\n' "${bs[@]}" | median)
  echo "   A: median ${ma} ms (from $(printf '%s\n' "${as[@]}" | sort -g | head -n1) to $(printf '%s\n' "${as[@]}" | sort -g | tail -n1))"
  echo "   B: median ${mb} ms (from $(printf '%s\n' "${bs[@]}" | sort -g | head -n1) to $(printf '%s\n' "${bs[@]}" | sort -g | tail -n1))"
  echo "   B - A: $(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%+.1f", b - a }') ms of the medians"
  # The two runs of a pair are next to each other in time: their difference
  # is the least touched by the machine's drifting load.
  echo -n "$pairs" | sort -g | awk 'NF { d[++n] = $1; if ($1 > 0) slower++ } END {
    if (n == 0) exit
    m = (n % 2) ? d[(n + 1) / 2] : (d[n / 2] + d[n / 2 + 1]) / 2
    printf "   B - A by pair: median %+.1f ms, quartiles %+.1f to %+.1f ms; B slower in %d of %d pairs\n", m, d[int(n / 4) + 1], d[int(3 * n / 4)], slower, n
  }'
}

preview() {
  echo "== preview: hollyvane-christmas /p <id> in a 320 x 180 host window on its own ${size} Xvfb"
  echo "   settle ${settle} s, window ${window} s, ${rounds} rounds; CPU in % of one core"
  echo "   load before: $(load)"
  printf '   %-6s %8s %8s %8s\n' round program Xvfb total
  local r host pid id progs=() servers=()
  for r in $(seq "$rounds"); do
    start_xvfb
    DISPLAY="$display" "$work/bin/host_window" 320 180 >"$work/host-id" &
    host=$!
    started+=("$host")
    id=""
    for _ in $(seq 100); do id=$(head -n1 "$work/host-id"); [ -n "$id" ] && break; sleep 0.05; done
    [ -n "$id" ] || die "the host window did not appear"
    DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 0)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
      "$binary" /p "$id" >/dev/null 2>&1 &
    pid=$!
    started+=("$pid")
    cpu_window "$pid" "$xvfbPid"
    set -- "$cpuProgram" "$cpuServer"
    printf '   %-6s %8.1f %8.1f %8.1f\n' "$r" "$1" "$2" "$(awk -v a="$1" -v b="$2" 'BEGIN { print a + b }')"
    progs+=("$1"); servers+=("$2")
    stop "$pid"
    stop "$host"
    stop "$xvfbPid"
  done
  echo "   load after: $(load)"
  local p x
  p=$(printf '%s\n' "${progs[@]}" | mean); x=$(printf '%s\n' "${servers[@]}" | mean)
  echo "   mean: program ${p} %, Xvfb ${x} %   goal: program at most 6 % (a fifth of 30 %)"
}

# Resident memory of a process in kB: "VmRSS VmHWM".
memory_of() {
  awk '/^VmRSS:/ { r = $2 } /^VmHWM:/ { h = $2 } END { print r + 0, h + 0 }' "/proc/$1/status" 2>/dev/null || true
}

memory() {
  echo "== memory: hollyvane-christmas /s with music off and on, side by side on two ${size} Xvfbs,"
  echo "   ${memorySeconds} s, sampled every ${memoryInterval} s; resident set (VmRSS) and its peak (VmHWM) in MB"
  echo "   load before: $(load)"
  local offX offPid onX onPid
  start_xvfb; offX=$xvfbPid
  DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 0)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$binary" /s >/dev/null 2>&1 &
  offPid=$!; started+=("$offPid")
  start_xvfb; onX=$xvfbPid
  DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 1)" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$binary" /s >/dev/null 2>&1 &
  onPid=$!; started+=("$onPid")
  printf '   %6s %10s %10s %10s %10s\n' t_s off_rss off_peak on_rss on_peak
  local t=0 start offRss offPeak onRss onPeak firstOff="" firstOn="" halfway=0 lastOff lastOn peakOff peakOn
  start=$(now_ns)
  while :; do
    kill -0 "$offPid" 2>/dev/null || die "the music-off program ended"
    kill -0 "$onPid" 2>/dev/null || die "the music-on program ended"
    read -r offRss offPeak <<<"$(memory_of "$offPid")"
    read -r onRss onPeak <<<"$(memory_of "$onPid")"
    set -- "$offRss" "$offPeak" "$onRss" "$onPeak"
    awk -v t="$t" -v a="$1" -v b="$2" -v c="$3" -v d="$4" \
      'BEGIN { printf "   %6d %10.1f %10.1f %10.1f %10.1f\n", t, a / 1024, b / 1024, c / 1024, d / 1024 }'
    # The second half of the run shows whether the resident set keeps growing.
    if [ -z "$firstOff" ] && [ $((2 * t)) -ge "$memorySeconds" ]; then firstOff=$1; firstOn=$3; halfway=$t; fi
    lastOff=$1; lastOn=$3
    peakOff=$2; peakOn=$4
    [ "$t" -lt "$memorySeconds" ] || break
    t=$((t + memoryInterval))
    [ "$t" -le "$memorySeconds" ] || t=$memorySeconds
    # Samples keep to the schedule whatever the sampling itself took.
    sleep "$(awk -v s="$start" -v n="$(now_ns)" -v t="$t" 'BEGIN { d = t - (n - s) / 1e9; print (d > 0 ? d : 0) }')"
  done
  stop "$offPid"; stop "$onPid"; stop "$offX"; stop "$onX"
  echo "   load after: $(load)"
  awk -v po="$peakOff" -v pn="$peakOn" -v fo="$firstOff" -v lo="$lastOff" -v fn="$firstOn" -v ln="$lastOn" \
    -v h="$halfway" -v e="$t" 'BEGIN {
    printf "   peak: music off %.1f MB, music on %.1f MB (on / off %.2f)\n", po / 1024, pn / 1024, pn / po
    printf "   resident set from %d s to %d s: music off %+.1f MB, music on %+.1f MB\n", h, e, (lo - fo) / 1024, (ln - fn) / 1024
  }'
}

# The hack in a host's window with its music playing, ended with SIGTERM as a
# screen-saver host ends it: how long until the process has ended, and how
# much music the sound output still wrote after the signal.
hack_end() {
  echo "== hack end: hollyvane-christmas --root in a 640 x 360 host window (XSCREENSAVER_WINDOW) on its own ${size} Xvfb,"
  echo "   music on; SIGTERM 2 s after the first note, to the end of the process (reaped); ${endRuns} runs"
  echo "   load before: $(load)"
  printf '   %-4s %8s %6s %14s
' run end_ms code music_after_ms
  local r host id pid audio heard t0 t1 bytes0 bytes1 code ends=() afters=()
  for r in $(seq "$endRuns"); do
    start_xvfb
    DISPLAY="$display" "$work/bin/host_window" 640 360 >"$work/host-id" &
    host=$!
    started+=("$host")
    id=""
    for _ in $(seq 100); do id=$(head -n1 "$work/host-id"); [ -n "$id" ] && break; sleep 0.05; done
    [ -n "$id" ] || die "the host window did not appear"
    audio="$work/end-$r.raw"
    mkdir -p "$work/run-$r"
    DISPLAY="$display" XDG_CONFIG_HOME="$(settings_home 1)" XDG_RUNTIME_DIR="$work/run-$r" XSCREENSAVER_WINDOW="$id"       SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$binary" --root >/dev/null 2>&1 &
    pid=$!
    started+=("$pid")
    # The first note: a sample of magnitude 256 or more in the output (16-bit little-endian stereo).
    heard=""
    for _ in $(seq 600); do
      if [ -s "$audio" ] && od -An -v -t d2 -w4 "$audio" | awk '$1 >= 256 || $1 <= -256 { f = 1 } END { exit !f }'; then
        heard=yes; break
      fi
      kill -0 "$pid" 2>/dev/null || die "the hack ended by itself"
      sleep 0.1
    done
    [ -n "$heard" ] || die "no music from the hack within 60 s"
    sleep 2
    bytes0=$(stat -c %s "$audio"); t0=$(now_ns)
    kill -TERM "$pid"
    code=0; wait "$pid" || code=$?
    t1=$(now_ns); bytes1=$(stat -c %s "$audio")
    local kept=() p
    for p in "${started[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
    started=("${kept[@]+"${kept[@]}"}")
    set -- "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')"       "$(awk -v a="$bytes0" -v b="$bytes1" 'BEGIN { printf "%.1f", (b - a) / 4 / 44.1 }')"
    printf '   %-4s %8s %6s %14s
' "$r" "$1" "$code" "$2"
    ends+=("$1"); afters+=("$2")
    stop "$host"
    stop "$xvfbPid"
  done
  echo "   load after: $(load)"
  echo "   median: end $(printf '%s\n' "${ends[@]}" | median) ms   goal: at most 100 ms, exit code 0"
  echo "   median: music written after the signal $(printf '%s\n' "${afters[@]}" | median) ms (one output buffer is 23 ms)"
}

echo "hollyvane-christmas benchmarks: $binary"
echo "machine: $(nproc) cores, $(uname -r); $(date -u '+%Y-%m-%d %H:%M UTC')"
case "$mode" in
  side-by-side) side_by_side ;;
  ratios) ratios ;;
  startup) startup ;;
  startup-vs) startup_vs ;;
  preview) preview ;;
  memory) memory ;;
  hack-end) hack_end ;;
  all) side_by_side; startup; preview; memory; hack_end ;;
esac
