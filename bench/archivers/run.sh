#!/usr/bin/env bash
# Unpacks one ZIP and one tar.gz of about 50 MB of MIDI-like files through
# the libraries (UNZIP32.DLL, tar32.dll) and with `bsdtar -xf`, in one run.
# Each runs several times, alternating, after a warm-up; the medians are
# compared. Prints the times and the ratios library/bsdtar (target: 1.1 or
# less each).
#
#   bench/archivers/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${RUNS:-7}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! log=$(cmake --build "$build" --target bench_archive_unpack 2>&1); then
  echo "$log" >&2
  exit 1
fi
bin="$build/bench_archive_unpack"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" generate "$work/src"
(cd "$work/src" && zip -q -r "$work/songs.zip" . && tar -czf "$work/songs.tgz" .)
echo "files: $(find "$work/src" -type f | wc -l), $(du -sm "$work/src" | cut -f1) MB;" \
     "zip $(($(stat -c %s "$work/songs.zip") / 1000000)) MB, tar.gz $(($(stat -c %s "$work/songs.tgz") / 1000000)) MB"

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One timed unpack into a fresh folder; prints nanoseconds.
ours() {
  rm -rf "$work/out" && mkdir "$work/out"
  local t0 t1
  t0=$(now)
  "$bin" "$1" "$work/$2" "$work/out/"
  t1=$(now)
  echo $((t1 - t0))
}
theirs() {
  rm -rf "$work/out" && mkdir "$work/out"
  local t0 t1
  t0=$(now)
  bsdtar -xf "$work/$1" -C "$work/out"
  t1=$(now)
  echo $((t1 - t0))
}

for kind in zip tgz; do
  archive=songs.$kind
  # Both must give the same tree before their times mean anything.
  ours "$kind" "$archive" >/dev/null
  diff -r "$work/src" "$work/out" >/dev/null || { echo "$kind: the library's files differ" >&2; exit 1; }
  theirs "$archive" >/dev/null
  a=() b=()
  for _ in $(seq "$runs"); do
    a+=("$(ours "$kind" "$archive")")
    b+=("$(theirs "$archive")")
  done
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  awk -v k="$kind" -v a="$ma" -v b="$mb" \
    'BEGIN { printf "%s: library %.1f ms, bsdtar -xf %.1f ms, ratio %.3f (target <= 1.1)\n", k, a / 1e6, b / 1e6, a / b }'
done
