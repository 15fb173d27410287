#!/usr/bin/env bash
# Renders the carol arrangements in assets/music/NN-<name>.abc to
# assets/music/MusicTrackNN.ogg (mono, 44,100 Hz, nominal 140 kbit/s).
#
#   tools/make_music.sh            check every source, render every track
#   tools/make_music.sh 03 07      check every source, render tracks 3 and 7
#   tools/make_music.sh --check    only check the sources
#
# Chain per track: abc2midi -> fluidsynth (FluidR3 GM sound font, fixed
# synth settings, float output) -> sox (mono, trim, equal loudness, fades,
# 16 bit without dither) -> oggenc (fixed stream serial number).  Every step
# is deterministic, so rendering twice gives identical files.
#
# Needs: abcmidi, fluidsynth, fluid-soundfont-gm, sox, vorbis-tools, python3.
# The program build never runs this; it embeds the committed .ogg files.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
music="$root/assets/music"
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}

# Loudness is matched on a K-weighted RMS (the 38 Hz high-pass and +4 dB
# shelf above 1.5 kHz of ITU-R BS.1770, ungated), so bright tracks such as
# music box or glockenspiel do not come out louder than mellow ones.
loudness_weighting="highpass 38 treble 4 1500"
target_rms_db=-18.0     # every track is brought to this weighted RMS ...
peak_ceiling_db=-1.5    # ... unless that would push its peak above this
fade_in=0.3
fade_out=2.0
serial_base=24120100    # Ogg stream serial = serial_base + track number

for tool in abc2midi fluidsynth sox oggenc ogginfo python3; do
    command -v "$tool" >/dev/null || { echo "make_music: $tool not found" >&2; exit 1; }
done
[ -f "$soundfont" ] || { echo "make_music: sound font $soundfont missing" >&2; exit 1; }

shopt -s nullglob
sources=("$music"/[0-9][0-9]-*.abc)
[ ${#sources[@]} -eq 10 ] || { echo "make_music: expected 10 sources, found ${#sources[@]}" >&2; exit 1; }

# ---------------------------------------------------------------------------
# Source check: every bar of every voice must fill the metre exactly, all
# voices of a tune must have the same number of bars (so they stay together
# to the end), and no note may leave the range E1..C7.
check_sources() {
python3 - "$@" <<'PY'
import re, sys
from fractions import Fraction as F

LETTER = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
NOTE = re.compile(r"([_^=]*)([A-Ga-gzx])([',]*)(\d*)(/*)(\d*)")

def length(num, slashes, den):
    n = F(int(num)) if num else F(1)
    if slashes:
        n /= int(den) if den else 2 ** len(slashes)
    return n

def midi(letter, marks, transpose):
    p = 60 + LETTER[letter.upper()] + (12 if letter.islower() else 0)
    return p + 12 * marks.count("'") - 12 * marks.count(',') + transpose

def check(path):
    errors, meter, unit = [], None, None
    voices, order, cur = {}, [], None
    for raw in open(path, encoding='utf-8'):
        line = raw.rstrip('\n')
        if line.startswith('%') or not line.strip():
            continue
        m = re.match(r'^([A-Za-z]):(.*)$', line)
        if m:
            key, val = m.group(1), m.group(2).strip()
            if key == 'M' and meter is None:
                a, b = val.split('/')
                meter = F(int(a), int(b))
            elif key == 'L' and unit is None:
                a, b = val.split('/')
                unit = F(int(a), int(b))
            elif key == 'V':
                cur = val.split()[0]
                if cur not in voices:
                    voices[cur] = {'bars': [], 'open': F(0), 'lo': 999, 'hi': 0,
                                   'tr': 0, 'notes': 0}
                    order.append(cur)
            continue
        if cur is None:
            errors.append('music before the first V: line')
            break
        v = voices[cur]
        line = line.split('%', 1)[0]
        # inline fields, chord names, decorations, grace notes
        text = re.sub(r'"[^"]*"', ' ', line)
        text = re.sub(r'![^!]*!', ' ', text)
        text = re.sub(r'\{[^}]*\}', ' ', text)
        i, tuplet = 0, []
        while i < len(text):
            c = text[i]
            if c == '[' and i + 2 < len(text) and text[i + 1].isalpha() and text[i + 2] == ':':
                j = text.index(']', i)
                field = text[i + 1:j]
                t = re.search(r'transpose=(-?\d+)', field)
                if field.startswith('K:') and t:
                    v['tr'] = int(t.group(1))
                i = j + 1
                continue
            if c in ' \t\\-)':
                i += 1
                continue
            if c == '(':
                m = re.match(r'\((\d)', text[i:])
                if m:
                    n = int(m.group(1))
                    tuplet = [F(2 if n == 3 else 3, n)] * n
                    i += 2
                else:
                    i += 1
                continue
            if c in '|:':
                j = i
                while j < len(text) and text[j] in '|:]':
                    j += 1
                v['bars'].append(v['open'])
                v['open'] = F(0)
                i = j
                continue
            if c in '<>':
                errors.append(f'voice {cur}: broken rhythm "{c}" is not used here')
                i += 1
                continue
            factor = tuplet.pop(0) if tuplet else F(1)
            if c == '[':
                j = text.index(']', i)
                inner = NOTE.findall(text[i + 1:j])
                if not inner:
                    errors.append(f'voice {cur}: empty chord')
                m = re.match(r'(\d*)(/*)(\d*)', text[j + 1:])
                first = length(*inner[0][3:6]) if inner else F(1)
                v['open'] += first * length(*m.groups()) * factor
                for acc, letter, marks, *_ in inner:
                    if letter not in 'zx':
                        p = midi(letter, marks, v['tr'])
                        v['lo'], v['hi'] = min(v['lo'], p), max(v['hi'], p)
                        v['notes'] += 1
                i = j + 1 + len(m.group(0))
                continue
            m = NOTE.match(text, i)
            if not m:
                errors.append(f'voice {cur}: cannot read "{text[i:i+12]}"')
                break
            acc, letter, marks, num, sl, den = m.groups()
            v['open'] += length(num, sl, den) * factor
            if letter not in 'zx':
                p = midi(letter, marks, v['tr'])
                v['lo'], v['hi'] = min(v['lo'], p), max(v['hi'], p)
                v['notes'] += 1
            i = m.end()
    if meter is None or unit is None:
        return errors + ['missing M: or L: header']
    full = meter / unit
    counts = {}
    for name in order:
        v = voices[name]
        bars = v['bars'] + ([v['open']] if v['open'] else [])
        counts[name] = len(bars)
        for n, b in enumerate(bars, 1):
            if b != full:
                errors.append(f'voice {name} bar {n}: {b} units, the metre needs {full}')
        if v['notes'] == 0:
            errors.append(f'voice {name} has no notes')
        elif v['lo'] < 28 or v['hi'] > 96:
            errors.append(f'voice {name} reaches MIDI {v["lo"]}..{v["hi"]}, outside 28..96')
    if len(set(counts.values())) > 1:
        errors.append(f'voices differ in bar count: {counts}')
    if len(order) < 3:
        errors.append('fewer than three voices')
    return errors

bad = 0
for path in sys.argv[1:]:
    for e in check(path):
        print(f'{path}: {e}', file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
PY
}

check_sources "${sources[@]}"
echo "make_music: ${#sources[@]} sources checked"
[ "${1:-}" = "--check" ] && exit 0

wanted=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for src in "${sources[@]}"; do
    base=$(basename "$src" .abc)
    nn=${base%%-*}
    if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $nn " ]]; then
        continue
    fi
    out="$music/MusicTrack$nn.ogg"

    # 1. ABC -> MIDI.  abc2midi reports problems on stdout; any warning or
    #    error stops the render.
    abc2midi "$src" -o "$tmp/$nn.mid" >"$tmp/$nn.log" 2>&1 || { cat "$tmp/$nn.log" >&2; exit 1; }
    if grep -qiE 'warning|error' "$tmp/$nn.log"; then
        cat "$tmp/$nn.log" >&2
        exit 1
    fi

    # 2. MIDI -> raw stereo float samples.  Reverb on with fixed parameters,
    #    chorus off, one core.  Float output means fluidsynth adds no dither,
    #    and raw output avoids the time stamp libsndfile puts in WAV headers.
    fluidsynth -n -i -q -r 44100 -g 0.5 -R 1 -C 0 \
        -o synth.cpu-cores=1 \
        -o synth.reverb.room-size=0.6 -o synth.reverb.damp=0.4 \
        -o synth.reverb.width=0.8 -o synth.reverb.level=0.45 \
        -O float -T raw -E little -F "$tmp/$nn.f32" "$soundfont" "$tmp/$nn.mid" >/dev/null

    # 3. Mono, equal loudness, trimmed, faded, 16 bit without dither.
    sox -D -t raw -r 44100 -c 2 -e floating-point -b 32 -L "$tmp/$nn.f32" \
        "$tmp/$nn.mono.wav" channels 1 gain -n -6 \
        silence 1 0.01 -66d reverse silence 1 0.01 -66d reverse
    peak=$(sox "$tmp/$nn.mono.wav" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }')
    gain=$(sox "$tmp/$nn.mono.wav" -n $loudness_weighting stats 2>&1 |
        awk -v t="$target_rms_db" -v c="$peak_ceiling_db" -v pk="$peak" '
        /^RMS lev dB/ { rms = $4 }
        END { g = t - rms; if (pk + g > c) g = c - pk; printf "%.2f", g }')
    sox -D "$tmp/$nn.mono.wav" -b 16 "$tmp/$nn.wav" gain "$gain" \
        fade t "$fade_in" -0 "$fade_out"

    # 4. Ogg Vorbis, nominal 140 kbit/s, fixed serial.  oggenc writes no
    #    comment tags unless asked to; the final check makes sure of that.
    oggenc -Q -b 140 -s $((serial_base + 10#$nn)) -o "$tmp/$nn.ogg" "$tmp/$nn.wav"
    mv "$tmp/$nn.ogg" "$out"
    printf 'make_music: %s  gain %+6.2f dB  %s\n' "$(basename "$out")" "$gain" \
        "$(sox "$out" -n stats 2>&1 | awk '/^Pk lev dB|^RMS lev dB|^Length s/ { printf "%s %s  ", $1, $NF }')"
done

# ---------------------------------------------------------------------------
# Listener's checks on the finished set: format, lengths, levels, and no
# gaps inside a track (half-second windows quieter than -50 dBFS).
python3 - "$music" <<'PY'
import glob, os, re, struct, subprocess, sys, wave, array, math

music = sys.argv[1]
tracks = sorted(glob.glob(os.path.join(music, 'MusicTrack[0-9][0-9].ogg')))
errors, total = [], 0.0
if len(tracks) != 10:
    errors.append(f'{len(tracks)} tracks, expected 10')
for path in tracks:
    name = os.path.basename(path)
    info = subprocess.run(['ogginfo', path], capture_output=True, text=True).stdout
    want = {r'Channels: 1\b': 'mono', r'Rate: 44100\b': '44,100 Hz',
            r'Nominal bitrate: 140\.0+ kb/s': 'nominal 140 kb/s',
            r'Upper bitrate not set': 'no upper bitrate',
            r'Lower bitrate not set': 'no lower bitrate'}
    for pat, what in want.items():
        if not re.search(pat, info):
            errors.append(f'{name}: not {what}')
    if re.search(r'(?m)^\s+\w+=', info):
        errors.append(f'{name}: carries comment tags')
    if info.count('New logical stream') != 1:
        errors.append(f'{name}: not exactly one logical stream')
    wav = path + '.check.wav'
    subprocess.run(['sox', path, '-b', '16', wav], check=True)
    try:
        with wave.open(wav) as w:
            rate, n = w.getframerate(), w.getnframes()
            pcm = array.array('h', w.readframes(n))
    finally:
        os.remove(wav)
    data = open(path, 'rb').read()
    last = data.rfind(b'OggS')
    granule = struct.unpack('<q', data[last + 6:last + 14])[0]
    if granule != n:
        errors.append(f'{name}: last granule {granule} but {n} samples decode')
    seconds = n / rate
    total += seconds
    if not 30 <= seconds <= 240:
        errors.append(f'{name}: {seconds:.1f} s, outside 30..240 s')
    win = rate // 2
    peak = max(max(pcm), -min(pcm))
    if peak >= 32767:
        errors.append(f'{name}: clips')
    quiet = []
    for k in range(2, n // win - 6):          # skip the fade-in and the dying tail
        seg = pcm[k * win:(k + 1) * win]
        rms = math.sqrt(sum(s * s for s in seg) / len(seg)) / 32768
        if rms < 10 ** (-50 / 20):
            quiet.append(k / 2)
    if quiet:
        errors.append(f'{name}: near-silent at {quiet[:6]} s')
    print(f'check: {name} {seconds:7.2f} s  {n:9d} samples  {len(data):9d} bytes  '
          f'peak {20 * math.log10(peak / 32768):6.2f} dBFS')
print(f'check: total {total:.1f} s ({total / 60:.2f} min)')
if not 600 <= total <= 900:
    errors.append(f'total {total:.1f} s, outside 600..900 s')
for e in errors:
    print('check:', e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
