#!/usr/bin/env bash
# Compares the playback engine with the fluidsynth program, in one run:
#  1. CPU time (user + system) to render one long General MIDI piece to a
#     WAV file with the same SoundFont: bench_media render vs fluidsynth -F.
#     Target: ratio at most 1.1.
#  2. Peak memory (maximum resident set) while holding the default SoundFont
#     and playing a short piece: bench_media hold vs fluidsynth -F.
#     Target: ratio at most 1.2.
# Usage: bench/media/run.sh [BUILD_DIR] (default: build). SECONDS_LONG sets the
# long piece's length (default 300), REPEAT the runs of each side (default 3); RENDER_FONT the font of the render test
# (default: the small TimGM6mb, as in the tests).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${SECONDS_LONG:-300}
repeat=${REPEAT:-3}
bench="$build/bench_media"
[ -x "$bench" ] || { echo "build the bench_media target in $build first" >&2; exit 1; }
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed" >&2; exit 1; }

render_font=${RENDER_FONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
default_font=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2 2>/dev/null || true)
[ -f "$default_font" ] || default_font=$render_font

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" fixture "$work/long.mid" "$seconds"
# A short piece for the memory comparison.
"$bench" fixture "$work/short.mid" 3

# Runs a command under GNU time; prints "user+sys maxrss_kb".
measure() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time"
}

echo "long piece: $seconds s; render font: $render_font"
# The machine may be busy: each side renders $repeat times, alternately, and
# its fastest run counts.
ours_cpu=""
fs_cpu=""
for ((i = 1; i <= repeat; i++)); do
  read -r a _ < <(measure "$bench" render "$render_font" "$work/long.mid" "$work/ours.wav")
  read -r b _ < <(measure fluidsynth -ni -q -F "$work/fs.wav" "$render_font" "$work/long.mid")
  echo "  run $i: engine $a s, fluidsynth -F $b s"
  ours_cpu=$(awk -v a="$a" -v m="$ours_cpu" 'BEGIN { print (m == "" || a < m) ? a : m }')
  fs_cpu=$(awk -v a="$b" -v m="$fs_cpu" 'BEGIN { print (m == "" || a < m) ? a : m }')
done
seconds_of() { soxi -D "$1" 2>/dev/null || python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" "$1"; }
echo "render CPU (fastest of $repeat): engine ${ours_cpu} s for $(seconds_of "$work/ours.wav") s of sound," \
     "fluidsynth -F ${fs_cpu} s for $(seconds_of "$work/fs.wav") s"
echo "ratios: render CPU $(awk -v a="$ours_cpu" -v b="$fs_cpu" 'BEGIN { printf "%.3f", a / b }') (target <= 1.1)"

echo "default font: $default_font"
read -r _ ours_rss < <(measure "$bench" hold "$default_font" "$work/short.mid")
read -r _ fs_rss < <(measure fluidsynth -ni -q -F "$work/fs_short.wav" "$default_font" "$work/short.mid")
echo "peak memory: engine ${ours_rss} kB, fluidsynth ${fs_rss} kB"
echo "ratios: peak memory $(awk -v a="$ours_rss" -v b="$fs_rss" 'BEGIN { printf "%.3f", a / b }') (target <= 1.2)"
