#!/usr/bin/env bash
# From the drop of a 5 MB LZH archive of MIDI files on the main window to the
# first audible sample of its first piece, against what a user would do by
# hand with the best tools.
#
# Ours (bench_playlist ARCHIVE): a fresh program each run, on the headless
# window server, with its real sound output (SDL's disk driver into a pipe,
# paced in real time). The drop clears the previous archive's files from the
# work folder first, as it does in use: the work folder holds the same
# archive's files from the run before.
# By hand: Debian's lhasa ("lhasa xq", called by that name: "lha" may be
# another program) unpacking the same archive into an empty folder, then
# "fluidsynth -F" rendering the first second of the same first piece with the
# same SoundFont (cut by first_second.py so that it ends properly at 1 s);
# its time is the unpack plus the time until fluidsynth has given out that
# first second. fluidsynth renders a fixed two seconds past the end of any
# file; the time to its exit is shown, not counted.
#
# RUNS pairs (ours, by hand, ours, by hand, ...; default 5) after one warm-up
# run of each; prints the load average before and after, every pair, and the
# minimum and median of the pairwise ratios. Target: ours / by hand <= 0.5
# (goal 0.35).
#   bench/playlist/run.sh [BUILD_FOLDER]    (default: build)
#   FONT=...  the SoundFont (default: /usr/share/sounds/sf2/default-GM.sf2)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/pairs.sh"
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
font=$(readlink -f "${FONT:-/usr/share/sounds/sf2/default-GM.sf2}")
for tool in lhasa fluidsynth jlha python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
cmake --build "$build" --target bench_playlist unlha32 >/dev/null

data=$build/bench-playlist
archive=$data/midi-5mb.lzh
if [ ! -f "$archive" ]; then
  rm -rf "$data" && mkdir -p "$data/src"
  # 108 pieces of about 200 KB in four folders: format 0, 480 ticks a
  # quarter, 120 bpm, a melody of notes on one channel per piece.
  python3 - "$data/src" <<'PY'
import os, random, struct, sys
root = sys.argv[1]
rnd = random.Random(5)
for folder in range(4):
    os.makedirs(f"{root}/album{folder}", exist_ok=True)
    for song in range(27):
        ch = song % 9
        track = bytearray(b"\x00" + bytes([0xC0 | ch, song * 3 % 128]))
        melody = [rnd.choice([60, 62, 64, 65, 67, 69, 71, 72]) for _ in range(64)]
        while len(track) < 200000:
            for note in melody:
                track += bytes([0x00, 0x90 | ch, note, rnd.randrange(60, 110), 0x81, 0x70, 0x80 | ch, note, 0x40])
            melody[rnd.randrange(64)] = rnd.randrange(48, 84)
        track += b"\x00\xff\x2f\x00"
        data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track
        open(f"{root}/album{folder}/song{song:02d}.mid", "wb").write(data)
PY
  # jlha makes the archive (an LZH writer); lhasa only reads.
  (cd "$data/src" && LC_ALL=C.UTF-8 jlha a "$archive" album* >/dev/null)
  rm -rf "$data/src"
fi
echo "archive: $(du -k "$archive" | cut -f1) KB, $(lhasa l "$archive" | tail -1 | awk '{print $2, $3}'); SoundFont: $font"

now() { date +%s%N; }
# SDL's disk driver announces itself on standard error each run; shown only
# when the run fails.
ours_run() {
  "$build/bench_playlist" "$archive" 2>"$data/ours.err" || { cat "$data/ours.err" >&2; return 1; }
}
# By hand: prints "<unpack ms> <render line>" for the piece $1.
by_hand() {
  rm -rf "$data/out" && mkdir -p "$data/out" && sync
  local t0 t1
  t0=$(now); (cd "$data/out" && lhasa xq "$archive" >/dev/null); t1=$(now)
  python3 "$root/bench/playlist/first_second.py" "$data/out/$1" "$data/first-second.mid"
  echo "$(( (t1 - t0) / 1000000 )) $("$build/bench_playlist" render "$font" "$data/first-second.mid")"
}
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }'; }

# Warm-up: fills the work folder with the archive's files and the caches.
line=$(ours_run)
first=$(echo "$line" | awk '{ print $2 }')
first=${first#"$build/TEST/"}
by_hand "$first" >/dev/null
frames=$("$build/bench_playlist" render "$font" "$data/first-second.mid" | field frames)
echo "first piece: $first; fluidsynth renders $frames frames of the cut file ($(awk -v f="$frames" 'BEGIN { printf "%.3f", f / 44100 }') s)"

load_average before
ours=() theirs=() parts=() hands=()
for ((i = 0; i < runs; i++)); do
  sync
  line=$(ours_run)
  parts+=("$line")
  ours+=("$(echo "$line" | field total)")
  hand=$(by_hand "$first")
  hands+=("$hand")
  theirs+=("$(echo "$hand" | awk '{ print $1 }' ) $(echo "$hand" | field second)")
done
load_average after
rm -rf "$data/out"
for line in "${parts[@]}"; do echo "ours:    ${line#* * }"; done
for hand in "${hands[@]}"; do
  echo "by hand: lhasa $(echo "$hand" | awk '{ print $1 }') ms, fluidsynth ${hand#* render }"
done
sums=()
for t in "${theirs[@]}"; do sums+=("$(echo "$t" | awk '{ print $1 + $2 }')"); done
print_pairs "drop to first sound" ours "lhasa+fluidsynth" ms "${ours[*]}" "${sums[*]}"
echo "(target: ratio <= 0.5, goal 0.35)"
