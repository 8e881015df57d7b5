#!/usr/bin/env bash
# Seek latency against opening the same file and playing from its start
# (see bench_seek.cpp), on a dense 10-minute General MIDI file and a piece of
# 24 hours, on the built-in synth and to a JACK port of a private server
# (jackd needed). Usage: bench/seek/run.sh [BUILD_DIR] (default build); PAIRS sets
# the number of pairs (default 10), SOUNDFONT the font (default FluidR3_GM,
# else TimGM6mb). Target: a seek costs at most what opening costs (ratio at
# most 1); goal: under 20 ms on the dense file.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/pairs.sh
build=${1:-build}
[ -x "$build/bench_seek" ] || { echo "build the bench_seek target in $build first" >&2; exit 1; }
font=${SOUNDFONT:-}
for f in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2; do
  [ -z "$font" ] && [ -f "$f" ] && font=$f
done
[ -n "$font" ] || { echo "no SoundFont found; set SOUNDFONT" >&2; exit 1; }
command -v jackd >/dev/null || { echo "jackd is not installed (Debian jackd2)" >&2; exit 1; }
echo "SoundFont: $font"
load_average before
out=$("$build/bench_seek" "$font" "${PAIRS:-10}")
load_average after
grep -v ' seek \| open ' <<<"$out" || true
for piece in dense day dense-port day-port; do
  seeks=$(sed -n "s/^$piece seek //p" <<<"$out")
  opens=$(sed -n "s/^$piece open //p" <<<"$out")
  print_pairs "$piece" seek open ms "$seeks" "$opens"
done
