#!/usr/bin/env bash
# Unpacks one ZIP and one tar.gz of about 50 MB of MIDI-like files through
# the libraries (UNZIP32.DLL, tar32.dll) and with `bsdtar -xf`, in one run.
# Each runs several times, alternating, after a warm-up; the medians of the
# elapsed time and of the CPU time (user + system, steadier on a busy
# machine) are compared. Prints the times and the ratios library/bsdtar
# (target: 1.1 or less each).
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

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One timed run of a command into a fresh folder; prints "real cpu" in
# milliseconds (cpu: user + system time of the command).
timed() {
  rm -rf "$work/out" && mkdir "$work/out"
  local TIMEFORMAT='%3R %3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v t="$t" 'BEGIN { split(t, f, " "); printf "%d %d\n", f[1] * 1000, (f[2] + f[3]) * 1000 }'
}
ours() { timed "$bin" "$1" "$work/$2" "$work/out/"; }
theirs() { timed bsdtar -xf "$work/$1" -C "$work/out"; }

for kind in zip tgz; do
  archive=songs.$kind
  # Both must give the same tree before their times mean anything.
  ours "$kind" "$archive" >/dev/null
  diff -r "$work/src" "$work/out" >/dev/null || { echo "$kind: the library's files differ" >&2; exit 1; }
  theirs "$archive" >/dev/null
  ar=() ac=() br=() bc=()
  for _ in $(seq "$runs"); do
    read -r r c < <(ours "$kind" "$archive")
    ar+=("$r") ac+=("$c")
    read -r r c < <(theirs "$archive")
    br+=("$r") bc+=("$c")
  done
  awk -v k="$kind" -v a="$(median "${ar[@]}")" -v b="$(median "${br[@]}")" \
      -v ca="$(median "${ac[@]}")" -v cb="$(median "${bc[@]}")" \
    'BEGIN { printf "%s: library %d ms (cpu %d ms), bsdtar -xf %d ms (cpu %d ms); ratio %.3f, cpu ratio %.3f (target <= 1.1)\n", k, a, ca, b, cb, a / b, ca / cb }'
done
