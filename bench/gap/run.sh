#!/usr/bin/env bash
# The gap between two pieces in 連続再生: from the last sound of one piece to
# the first sound of the next, less the next piece's own leading silence, on
# the real program against fluidsynth playing the same two files as its play
# list (what a user would otherwise run), both into SDL's disk driver, which
# records the sound stream in real time, sample for sample.
#
# Ours: the built program (Qt's offscreen platform) in a folder of its own
# with [Settings] PlayMode=Continuous, started with a.mid b.mid (the two
# files become the list and the first plays; its end plays the next).
# Theirs: "fluidsynth -a sdl2 FONT a.mid b.mid". a.mid sounds on the left
# only, b.mid on the right only (gap.py), so that the end of one and the
# start of the other are told apart even where they overlap; b.mid's own
# leading silence (0.25 s and its attack) is taken from a rendering of it
# alone by each side's own renderer (orvella-render, fluidsynth -F).
# A negative gap is an overlap.
#
# RUNS pairs (ours, theirs, ...; default 5); prints the load average before
# and after, every pair and the medians. Target: ours under 100 ms, goal
# under 20 ms. Each recording is checked: both pieces heard, each of about
# its length.
#   bench/gap/run.sh [BUILD_FOLDER]    (default: build)
#   FONT=...  the SoundFont (default: TimGM6mb)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/pairs.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
font=$(readlink -f "${FONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}")
for tool in fluidsynth python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
cmake --build "$build" --target orvella orvella_sound orvella-render gsreset_mid >/dev/null
gap=$root/bench/gap/gap.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$gap" pieces "$work"
mkdir -p "$work/ours" "$work/run"
chmod 0700 "$work/run"
cp "$build/orvella" "$work/ours/"
ln -s "$build/orvella-sound.so" "$work/ours/"
cp "$build/GSReset.mid" "$work/ours/"
cp "$work/a.mid" "$work/b.mid" "$work/ours/"

# The next piece's own leading silence, in frames, by each side's renderer.
"$build/orvella-render" --soundfont "$font" "$work/b.mid" "$work/b-ours.wav" >/dev/null
fluidsynth -q -ni -F "$work/b-theirs.wav" -T wav -O s16 -r 44100 "$font" "$work/b.mid" >/dev/null 2>&1
lead_ours=$(python3 "$gap" lead "$work/b-ours.wav" | cut -d' ' -f2)
lead_theirs=$(python3 "$gap" lead "$work/b-theirs.wav" | cut -d' ' -f2)
echo "b.mid's own leading silence: ours $lead_ours frames, fluidsynth's $lead_theirs frames (44.1 kHz)"

# gap_ms FILE LEAD: the gap in milliseconds, after checking the recording.
gap_ms() {
  python3 "$gap" stream "$1" f32 | awk -v lead="$2" -v file="$1" '{
    for (i = 1; i < NF; i += 2) f[$i] = $(i + 1)
    a = (f["end_a"] - f["start_a"]) / 44.1; b = (f["end_b"] - f["start_b"]) / 44.1
    if (a < 900 || a > 6000 || b < 900 || b > 6000) { printf "%s: pieces of %d and %d ms\n", file, a, b > "/dev/stderr"; exit 1 }
    printf "%.1f\n", (f["start_b"] - f["end_a"] - lead) / 44.1 }'
}

# One recording of the program; the stream goes to $1.
ours() {
  rm -f "$work/ours/orvella.ini" "$1"
  rm -rf "$work/ours/TEST"
  printf '[Settings]\nPlayMode=Continuous\n' >"$work/ours/orvella.ini"
  (cd "$work/ours" && XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen DISPLAY= WAYLAND_DISPLAY= \
    DBUS_SESSION_BUS_ADDRESS= ORVELLA_AUDIO_DRIVER=disk SDL_DISKAUDIOFILE="$1" ORVELLA_SOUNDFONT="$font" \
    exec ./orvella a.mid b.mid >"$work/ours.log" 2>&1) &
  local pid=$!
  # Until 7 s of sound have been recorded (both pieces are over by then).
  for _ in $(seq 300); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge $((7 * 44100 * 8)) ] && break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
}
theirs() {
  rm -f "$1"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$1" timeout 10 fluidsynth -q -ni -a sdl2 -o audio.sample-format=float \
    -r 44100 "$font" "$work/a.mid" "$work/b.mid" >"$work/theirs.log" 2>&1 || true
}

load_average before
as="" bs=""
for i in $(seq "$runs"); do
  ours "$work/ours.f32"
  a=$(gap_ms "$work/ours.f32" "$lead_ours") || { echo "ours:" >&2; cat "$work/ours.log" >&2; exit 1; }
  theirs "$work/theirs.f32"
  b=$(gap_ms "$work/theirs.f32" "$lead_theirs") || { cat "$work/theirs.log" >&2; exit 1; }
  echo "  $i  ours $a ms  fluidsynth $b ms"
  as="$as $a" bs="$bs $b"
done
load_average after
awk -v as="$as" -v bs="$bs" "$median_awk"'
  BEGIN {
    n = split(as, a, " "); split(bs, b, " ")
    for (i = 1; i <= n; i++) { max = (i == 1 || a[i] > max) ? a[i] : max }
    printf "gap (ours, fluidsynth): ours median %.1f ms, largest %.1f ms; fluidsynth median %.1f ms (negative: the next piece starts under the last one'"'"'s release)\n", median(a, n), max, median(b, n)
    printf "target: ours under 100 ms: %s; goal under 20 ms: %s\n", max < 100 ? "met" : "missed", max < 20 ? "met" : "missed"
  }'
