#!/usr/bin/env bash
# Unpacks one LZH archive of about 50 MB of MIDI-like files (600 files in 20
# folders, made once with jlha and kept in the build folder) through
# UNLHA32.DLL and through lhasa ("lha x", Debian's lhasa), alternating, five
# times each into fresh folders, and prints the medians and their ratio.
# Target: library / lhasa <= 1.1.
#   bench/lzh/run.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target bench_lzh_unpack unlha32 >/dev/null 2>&1 || { echo "build failed" >&2; exit 1; }
data=$build/bench-lzh
archive=$data/midi-50mb.lzh
if [ ! -f "$archive" ]; then
  rm -rf "$data" && mkdir -p "$data/src"
  python3 - "$data/src" <<'PY'
import os, random, struct, sys
root = sys.argv[1]
rnd = random.Random(50)
for folder in range(20):
    os.makedirs(f"{root}/album{folder:02d}", exist_ok=True)
    for song in range(30):
        track = bytearray()
        melody = [rnd.choice([60, 62, 64, 65, 67, 69, 71, 72]) for _ in range(64)]
        while len(track) < 85000:
            for note in melody:
                vel = rnd.randrange(60, 110)
                delta = rnd.choice([0x30, 0x60, 0x81, 0x83])
                track += bytes([0x00, 0x90 | (song % 16), note, vel, delta & 0x7F, 0x80 | (song % 16), note, 0x40])
            if rnd.random() < 0.3:
                melody[rnd.randrange(64)] = rnd.randrange(48, 84)
        track += b"\x00\xff\x2f\x00"
        data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track
        open(f"{root}/album{folder:02d}/song{song:02d}.mid", "wb").write(data)
PY
  (cd "$data/src" && LC_ALL=C.UTF-8 jlha a "$archive" album* >/dev/null)
  rm -rf "$data/src"
fi
echo "archive: $(du -m "$archive" | cut -f1) MB packed, $(lhasa l "$archive" | tail -1)"

now() { date +%s%N; }
ours=() theirs=()
for i in 1 2 3 4 5; do
  rm -rf "$data/out" && mkdir -p "$data/out" && sync
  t0=$(now); "$build/bench_lzh_unpack" "$archive" "$data/out/"; t1=$(now)
  ours+=($(( (t1 - t0) / 1000000 )))
  rm -rf "$data/out" && mkdir -p "$data/out" && sync
  t0=$(now); (cd "$data/out" && lhasa xq "$archive" >/dev/null); t1=$(now)
  theirs+=($(( (t1 - t0) / 1000000 )))
done
rm -rf "$data/out"
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
echo "UNLHA32.DLL: ${ours[*]} ms (median $a)"
echo "lhasa x:     ${theirs[*]} ms (median $b)"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio library/lhasa: %.3f (target <= 1.1)\n", a / b }'
