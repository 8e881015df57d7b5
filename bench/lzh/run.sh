#!/usr/bin/env bash
# Unpacks LZH archives through UNLHA32.DLL and through lhasa ("lhasa x",
# Debian's lhasa), in pairs (library, lhasa, library, lhasa, ...) into fresh
# folders: one of about 50 MB of MIDI-like files (600 files in 20 folders),
# and 1,000, 10,000 and 60,000 small members of 1 KB each (100 to a folder),
# where the cost per member shows, printed per member for each size. Both are made once with jlha and kept, with their
# source trees, in the build folder; each side's output is compared with
# the source before the timed runs. Prints the load average before and
# after, every pair (CPU time, user + system, and elapsed time) and the
# minimum and median of the pairwise ratios. Target: library / lhasa <= 1.05.
# For the small members also the floor, timed after each pair: the same
# files written from memory the cheapest way (bench_lzh_floor: a create,
# a write, the time set and close a file, nothing decoded), its output
# checked too, and the library's CPU time against it.
#   bench/lzh/run.sh [BUILD_FOLDER]     (default: build)
#   PAIRS=7 SIZES="1000 10000" bench/lzh/run.sh
#   UNPACKER=/elsewhere/bench_lzh_unpack bench/lzh/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
pairs=${PAIRS:-7}
source "$root/bench/pairs.sh"
cmake --build "$build" --target bench_lzh_unpack bench_lzh_floor unlha32 >/dev/null 2>&1 || { echo "build failed" >&2; exit 1; }
data=$build/bench-lzh
# UNPACKER: another build of bench_lzh_unpack (with its UNLHA32.DLL beside
# it), to measure a change against the same archives.
unpacker=${UNPACKER:-$build/bench_lzh_unpack}

# make NAME PYTHON: the source tree $data/NAME (written by the python code,
# given the folder) and its archive $data/NAME.lzh, made once.
make() {
  local name=$1 code=$2
  [ -f "$data/$name.lzh" ] && [ -d "$data/$name" ] && return
  rm -rf "${data:?}/$name" "$data/$name.lzh" && mkdir -p "$data/$name"
  python3 -c "$code" "$data/$name"
  (cd "$data/$name" && LC_ALL=C.UTF-8 jlha a "$data/$name.lzh" * >/dev/null)
}
make midi-50mb '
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
'
# small-N: N small members of 1 KB each, 100 to a folder, where the cost per
# member shows; three sizes, so that the cost per member can be seen to stay
# the same as the archive grows.
sizes=${SIZES:-1000 10000 60000}
for count in $sizes; do
  make "small-$count" '
import os, random, sys
root = sys.argv[1]
count = int(os.path.basename(root).split("-")[1])
rnd = random.Random(count)
for i in range(count):
    folder = f"{root}/set{i // 100:03d}"
    os.makedirs(folder, exist_ok=True)
    body = bytes([0x00, 0x90, rnd.randrange(48, 84), rnd.randrange(60, 110)] * 250)[:986]
    open(f"{folder}/piece{i:05d}.mid", "wb").write(b"MThd\0\0\0\6\0\0\0\1\1\xe0" + body)
'
done

load_average before
out=$data/out
fresh() { rm -rf "$out" && mkdir -p "$out"; }
ours() { fresh && timed "$unpacker" "$1" "$out/"; }
theirs() { fresh && (cd "$out" && timed lhasa xq "$1"); }
floor() { fresh && "$build/bench_lzh_floor" "$1" "$out"; }
same() { diff -r "$1" "$out" >/dev/null || { echo "$2: the files differ from the source" >&2; exit 1; }; }
names="midi-50mb"
for count in $sizes; do names+=" small-$count"; done
for name in $names; do
  archive=$data/$name.lzh
  echo "$name: $(du -m "$archive" | cut -f1) MB packed, $(lhasa l "$archive" | tail -1 | sed 's/  */ /g')"
  ours "$archive" >/dev/null && same "$data/$name" "$name, library"
  theirs "$archive" >/dev/null && same "$data/$name" "$name, lhasa"
  small=false
  if [[ $name == small-* ]]; then
    small=true
    floor "$data/$name" >/dev/null && same "$data/$name" "$name, floor"
  fi
  ac=() bc=() ar=() br=() fc=()
  for _ in $(seq "$pairs"); do
    read -r r c < <(ours "$archive")
    ar+=("$r") ac+=("$c")
    read -r r c < <(theirs "$archive")
    br+=("$r") bc+=("$c")
    if $small; then
      read -r r c < <(floor "$data/$name")
      fc+=("$c")
    fi
  done
  print_pairs "$name cpu" library lhasa ms "${ac[*]}" "${bc[*]}"
  print_pairs "$name elapsed" library lhasa ms "${ar[*]}" "${br[*]}"
  # The per-member cost (small members) and the verdict on the cpu ratio.
  awk -v name="$name" -v as="${ac[*]}" -v bs="${bc[*]}" -v fs="${fc[*]}" "$median_awk"'
    BEGIN {
      k = split(as, a, " "); split(bs, b, " ")
      for (i = 1; i <= k; i++) r[i] = b[i] > 0 ? a[i] / b[i] : 0
      floors = split(fs, f, " ") == k
      for (i = 1; floors && i <= k; i++) q[i] = f[i] > 0 ? a[i] / f[i] : 0
      if (name ~ /^small-/) {
        n = substr(name, 7) + 0
        printf "%s per member (cpu, medians): library %.1f us, lhasa %.1f us\n", name, median(a, k) * 1000 / n, median(b, k) * 1000 / n
        if (floors) {
          printf "%s floor (files written from memory, nothing decoded): %.1f us a member; library / floor median %.3f\n", name, median(f, k) * 1000 / n, median(q, k)
        }
      }
      m = median(r, k)
      printf "%s: cpu ratio median %.3f: %s\n", name, m, m <= 1.05 ? "target 1.05 met" : "TARGET 1.05 MISSED"
    }'
done
rm -rf "$out"
echo "(target: ratio <= 1.05, goal 1.0)"
load_average after
