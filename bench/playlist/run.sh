#!/usr/bin/env bash
# From the drop of a 5 MB LZH archive of MIDI files on the main window to the
# first audio frame of its first piece (bench_playlist, a fresh program each
# run, on the headless window server with SDL's dummy audio output), against
# what a user would do by hand with the best tools: "lha x" (Debian's lhasa)
# unpacking the same archive, then "fluidsynth -F" rendering the first second
# of the same first piece with the same SoundFont to a file, each as a whole
# process. Five runs of each side, alternating; the medians and their ratio.
# Target: ours / (lhasa + fluidsynth) <= 1.0.
#   bench/playlist/run.sh [BUILD_FOLDER]    (default: build)
#   FONT=...  the SoundFont (default: /usr/share/sounds/sf2/default-GM.sf2)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
font=$(readlink -f "${FONT:-/usr/share/sounds/sf2/default-GM.sf2}")
command -v lha >/dev/null && command -v fluidsynth >/dev/null || { echo "needs lhasa and fluidsynth" >&2; exit 1; }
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
  (cd "$data/src" && LC_ALL=C.UTF-8 jlha a "$archive" album* >/dev/null)
  rm -rf "$data/src"
fi
echo "archive: $(du -k "$archive" | cut -f1) KB, $(lhasa l "$archive" | tail -1 | awk '{print $2, $3}'); SoundFont: $font"

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
export ORVELLA_AUDIO_DRIVER=dummy ORVELLA_SOUNDFONT=$font
ours=() unpack=() render=() theirs=() parts=()
for i in 1 2 3 4 5; do
  sync
  line=$("$build/bench_playlist" "$archive")
  parts+=("$line")
  ours+=($(echo "$line" | awk '{ printf "%d", $4 }'))
  first=$(echo "$line" | awk '{ print $2 }')
  first=${first#"$build/TEST/"}

  # By hand: unpack with lhasa into an empty folder, then render the first
  # second of the same piece (cut after 960 ticks = 1 s at 120 bpm).
  rm -rf "$data/out" && mkdir -p "$data/out" && sync
  t0=$(now); (cd "$data/out" && lha xq "$archive" >/dev/null); t1=$(now)
  python3 - "$data/out/$first" "$data/first-second.mid" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
track = data[22:]
i, ticks, out, running = 0, 0, bytearray(), 0
while i < len(track):
    start = i
    delta = 0
    while True:
        b = track[i]; i += 1
        delta = (delta << 7) | (b & 0x7F)
        if b < 0x80: break
    if ticks + delta > 960: break
    ticks += delta
    status = track[i]
    if status == 0xFF:
        i += 2 + track[i + 1]
    else:
        i += 3 if status & 0xF0 not in (0xC0, 0xD0) else 2
    out += track[start:i]
out += b"\x00\xff\x2f\x00"
open(sys.argv[2], "wb").write(data[:18] + struct.pack(">I", len(out)) + out)
PY
  t2=$(now); fluidsynth -n -i -q -r 44100 -F "$data/out.wav" "$font" "$data/first-second.mid" >/dev/null 2>&1; t3=$(now)
  unpack+=($(ms $t0 $t1)) render+=($(ms $t2 $t3)) theirs+=($(( $(ms $t0 $t1) + $(ms $t2 $t3) )))
done
rm -rf "$data/out" "$data/out.wav"
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
for line in "${parts[@]}"; do echo "ours: ${line#* * }"; done
a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
echo "drop to first frame: ${ours[*]} ms (median $a)"
echo "lha x:               ${unpack[*]} ms (median $(median "${unpack[@]}"))"
echo "fluidsynth -F, 1 s:  ${render[*]} ms (median $(median "${render[@]}"))"
echo "lha x + fluidsynth:  ${theirs[*]} ms (median $b)"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio ours/(lha + fluidsynth): %.3f (target <= 1.0)\n", a / b }'
