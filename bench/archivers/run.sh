#!/usr/bin/env bash
# Unpacks ZIP and tar.gz archives through the libraries (UNZIP32.DLL,
# tar32.dll) and with `bsdtar --no-same-owner -xf`, in one run: about 50 MB of MIDI-like
# files, and archives of many small (1 KB) members (1,000, 10,000 and 50,000
# by default), where the cost per member shows. Both sides' output is
# compared with the source tree. The runs are paired (library, bsdtar,
# library, bsdtar, ...) after a warm-up; each pair gives a ratio of CPU time
# (user + system, steadier on a busy machine) and of elapsed time. Prints
# the load average before and after, every pair, the minimum and median of
# the pairwise ratios, the cost per member (CPU, medians) of the archives of
# small members, and whether the median CPU ratio meets the target (1.05 or
# less, goal 1.0).
#
#   bench/archivers/run.sh [BUILD_DIR]     (default: build)
#   PAIRS=7 SMALL="1000 10000 50000" bench/archivers/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
pairs=${PAIRS:-7}
small=${SMALL:-1000 10000 50000}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! log=$(cmake --build "$build" --target bench_archive_unpack 2>&1); then
  echo "$log" >&2
  exit 1
fi
bin="$build/bench_archive_unpack"

source bench/pairs.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_average before

# One timed run into a fresh folder ("real cpu" in milliseconds).
fresh() { rm -rf "$work/out" && mkdir "$work/out"; }
ours() { fresh && timed "$bin" "$1" "$2" "$work/out/"; }
# bsdtar as a user runs it: run as root it would also give every member its
# recorded owner (an fchown each), work that the libraries never do.
theirs() { fresh && timed bsdtar --no-same-owner -xf "$1" -C "$work/out"; }
same() { diff -r "$1" "$work/out" >/dev/null || { echo "$2: the files differ from the source" >&2; exit 1; }; }

bench() {  # bench NAME SOURCE_FOLDER [MEMBERS]
  local name=$1 src=$2 members=${3:-0} kind
  (cd "$src" && zip -q -r "$work/a.zip" . && tar -czf "$work/a.tgz" .)
  echo "$name: $(find "$src" -type f | wc -l) files, $(du -sm "$src" | cut -f1) MB;" \
       "zip $(($(stat -c %s "$work/a.zip") / 1000)) kB, tar.gz $(($(stat -c %s "$work/a.tgz") / 1000)) kB"
  for kind in zip tgz; do
    local archive=$work/a.$kind ac=() bc=() ar=() br=()
    # Both must give the source tree before their times mean anything.
    ours "$kind" "$archive" >/dev/null && same "$src" "$name $kind, library"
    theirs "$archive" >/dev/null && same "$src" "$name $kind, bsdtar"
    for _ in $(seq "$pairs"); do
      read -r r c < <(ours "$kind" "$archive")
      ar+=("$r") ac+=("$c")
      read -r r c < <(theirs "$archive")
      br+=("$r") bc+=("$c")
    done
    print_pairs "$name $kind cpu" library bsdtar ms "${ac[*]}" "${bc[*]}"
    print_pairs "$name $kind elapsed" library bsdtar ms "${ar[*]}" "${br[*]}"
    verdict "$name $kind" "$members" "${ac[*]}" "${bc[*]}"
  done
  echo "(target: cpu ratio <= 1.05, goal 1.0)"
  rm -f "$work/a.zip" "$work/a.tgz"
}

# verdict WHAT MEMBERS "A1 A2 ..." "B1 B2 ...": the cost per member (when
# MEMBERS is not 0) and the median CPU ratio against the target.
verdict() {
  awk -v what="$1" -v n="$2" -v as="$3" -v bs="$4" "$median_awk"'
    BEGIN {
      k = split(as, a, " "); split(bs, b, " ")
      for (i = 1; i <= k; i++) r[i] = b[i] > 0 ? a[i] / b[i] : 0
      if (n > 0) printf "%s per member (cpu, medians): library %.1f us, bsdtar %.1f us\n", what, median(a, k) * 1000 / n, median(b, k) * 1000 / n
      m = median(r, k)
      printf "%s: cpu ratio median %.3f: %s\n", what, m, m <= 1.05 ? "target 1.05 met" : "TARGET 1.05 MISSED"
    }'
}

"$bin" generate "$work/src"
bench "songs" "$work/src"
rm -rf "$work/src"
for n in $small; do
  "$bin" small "$work/small" "$n"
  bench "$n small members" "$work/small" "$n"
  rm -rf "$work/small"
done
load_average after
