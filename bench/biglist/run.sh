#!/usr/bin/env bash
# A dropped folder of MIDI files on the real main window (the desktop window
# server on a private Xvfb display, with openbox as its window manager), from
# the drop to the list shown and the window answering, against
# `find DIR -iname '*.mid'` listing the same tree; and the user's inputs in
# the list of the largest tree (scrolling, selecting, "次"), each from the
# input event to the paint that shows it (target: 16 ms each).
#
# Trees of 10 MIDI files in each leaf folder, at three sizes: 1,000, 3,000 and
# 10,000 leaves (10,000, 30,000 and 100,000 files; the largest 100 folders of
# 100). Every file is the same small MIDI file. Both sides must list the
# same files before their times count. At each size, one warm-up run of each,
# then RUNS pairs (ours, find, ours, find, ...; default 5), each timed for
# its elapsed and CPU time (ours: from the drop to the answer, inside the
# program; find: the whole process). Prints the load average before and
# after, the pairs, the ratios and the time and CPU per entry.
# Target: ratio <= 1.5 (goal 1.1).
#
#   bench/biglist/run.sh [BUILD_FOLDER]    (default: build)
set -euo pipefail
if [ "${1:-}" = "--measure" ]; then
  shift
  root=$1 bin=$2 work=$3 runs=$4
  . "$root/bench/pairs.sh"
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  # The program's settings, saved list and work folder stay in the run's
  # own folder.
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  for leaves in 1000 3000 10000; do
    tree=$work/tree$leaves
    # Both list the same files.
    "$bin" list "$tree" | sort >"$work/ours.txt"
    find "$tree" -iname '*.mid' | sort >"$work/find.txt"
    cmp -s "$work/ours.txt" "$work/find.txt" || { echo "the list and find differ ($tree)" >&2; exit 1; }
    n=$(wc -l <"$work/ours.txt")
    echo "== $n files in $leaves folders: the same for both"
    load_average before
    "$bin" drop "$tree" >/dev/null
    find "$tree" -iname '*.mid' >/dev/null
    ar=() ac=() br=() bc=()
    for ((i = 0; i < runs; i++)); do
      read -r _ _ _ _ _ _ _ r _ c < <("$bin" drop "$tree")
      ar+=("$r") ac+=("$c")
      read -r r c < <(timed find "$tree" -iname '*.mid')
      br+=("$r") bc+=("$c")
    done
    load_average after
    print_pairs "elapsed" ours find ms "${ar[*]}" "${br[*]}"
    print_pairs "cpu" ours find ms "${ac[*]}" "${bc[*]}"
    awk -v n="$n" -v a="$(median "${ar[@]}")" -v c="$(median "${ac[@]}")" \
      'BEGIN { printf "per entry: ours %.2f us elapsed, %.2f us cpu (medians)\n", a * 1000 / n, c * 1000 / n }'
  done
  echo "(target: ratio <= 1.5, goal 1.1)"
  echo "== inputs in the list of $n entries (ms from the input to its paint: max median count)"
  load_average before
  "$bin" input "$work/tree10000"
  load_average after
  echo "(target: max <= 16 ms each)"
  exit 0
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
. "$root/bench/desktop.sh"
need_desktop
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 1; }
cmake --build "$build" --target bench_biglist >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import os, struct, sys
work = sys.argv[1]
# A format 0 file of one note.
track = b"\x00\x90\x3c\x40\x83\x60\x80\x3c\x40\x00\xff\x2f\x00"
data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track
for leaves in (1000, 3000, 10000):
    for leaf in range(leaves):
        d = f"{work}/tree{leaves}/d{leaf // 100}/s{leaf % 100}"
        os.makedirs(d)
        for k in range(10):
            with open(f"{d}/p{k}.mid", "wb") as f:
                f.write(data)
PY
on_desktop bash "$0" --measure "$root" "$build/bench_biglist" "$work" "$runs"
