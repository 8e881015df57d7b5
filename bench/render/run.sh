#!/usr/bin/env bash
# Rendering a long General MIDI file into a WAV file: orvella-render against
# fluidsynth -F (what a user would otherwise run), both with the same
# SoundFont, in pairs (orvella-render, fluidsynth, ...) in one run; prints
# the load average before and after, every pair, and the minimum and median
# of the pairwise ratios (orvella-render / fluidsynth) of
#  - the CPU time (user + system) of the whole rendering, and
#  - the CPU time per second of sound written: fluidsynth goes on for a few
#    seconds past the last event, orvella-render ends when the sound has
#    died away, so the files differ in length.
# Both outputs are checked: 44.1 kHz 16-bit stereo, at least as long as the
# piece, not silent, and of lengths within 10 s of each other.
# Target: ratio at most 1.1, goal at most 1.0.
#
# Usage: bench/render/run.sh [BUILD_DIR (default: build)]
#   PAIRS         pairs (default 5)
#   SECONDS_LONG  the piece's length (default 300)
#   RENDER_FONT   the font (default: default-GM.sf2, else TimGM6mb)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/pairs.sh"

build=$(cd "${1:-build}" && pwd)
pairs=${PAIRS:-5}
seconds=${SECONDS_LONG:-300}
render="$build/orvella-render"
fixture="$build/bench_media"
[ -x "$render" ] && [ -x "$fixture" ] || { echo "build orvella-render and bench_media in $build first" >&2; exit 1; }
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed" >&2; exit 1; }
font=$(readlink -f "${RENDER_FONT:-/usr/share/sounds/sf2/default-GM.sf2}" 2>/dev/null || true)
[ -f "$font" ] || font=/usr/share/sounds/sf2/TimGM6mb.sf2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixture" fixture "$work/long.mid" "$seconds"

cpu_ms() {
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$work/time"
}
# FILE: "frames peak" after checking the format.
check() {
  python3 - "$1" "$seconds" <<'PY'
import array, sys, wave
w = wave.open(sys.argv[1])
assert (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (44100, 2, 2), sys.argv[1] + ": not 44.1 kHz 16-bit stereo"
n = w.getnframes()
assert n >= int(sys.argv[2]) * 44100, sys.argv[1] + ": shorter than the piece"
a = array.array("h", w.readframes(n))
peak = max(max(a), -min(a))
assert peak > 1000, sys.argv[1] + ": silent"
print(n, peak)
PY
}

echo "== render: a $seconds s General MIDI piece, font $font"
cpu_ms "$render" --soundfont "$font" "$work/long.mid" "$work/ours.wav" >/dev/null  # warm-up of both
cpu_ms fluidsynth -ni -q -F "$work/fs.wav" "$font" "$work/long.mid" >/dev/null
read -r ours_frames ours_peak < <(check "$work/ours.wav")
read -r fs_frames fs_peak < <(check "$work/fs.wav")
echo "orvella-render: $ours_frames frames (peak $ours_peak); fluidsynth -F: $fs_frames frames (peak $fs_peak)"
awk -v a="$ours_frames" -v b="$fs_frames" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 10 * 44100) }' ||
  { echo "the lengths differ by more than 10 s" >&2; exit 1; }

load_average before
ours=() theirs=() ours_per=() theirs_per=()
for ((i = 0; i < pairs; i++)); do
  a=$(cpu_ms "$render" --soundfont "$font" "$work/long.mid" "$work/ours.wav")
  b=$(cpu_ms fluidsynth -ni -q -F "$work/fs.wav" "$font" "$work/long.mid")
  ours+=("$a") theirs+=("$b")
  ours_per+=("$(awk -v c="$a" -v f="$ours_frames" 'BEGIN { printf "%.2f", c * 44100 / f }')")
  theirs_per+=("$(awk -v c="$b" -v f="$fs_frames" 'BEGIN { printf "%.2f", c * 44100 / f }')")
done
load_average after
check "$work/ours.wav" >/dev/null
check "$work/fs.wav" >/dev/null
print_pairs "render CPU" orvella-render "fluidsynth -F" ms "${ours[*]}" "${theirs[*]}"
print_pairs "render CPU per second of sound" orvella-render "fluidsynth -F" ms/s "${ours_per[*]}" "${theirs_per[*]}"
echo "(target: ratio <= 1.1, goal <= 1.0)"
