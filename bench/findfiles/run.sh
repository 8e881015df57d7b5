#!/usr/bin/env bash
# FindFiles with the mask *.mid against `find DIR -iname '*.mid'` on the same
# generated tree (about 100,000 files in 10,000 folders), in one run: after
# one warm-up run each, RUNS pairs (FindFiles, find, FindFiles, find, ...),
# each timed for its elapsed and its CPU time. Prints the load average before
# and after, every pair, and the minimum and median of the pairwise ratios
# (target: 1.5 or less). With strace installed, also the system calls that
# open a folder, for one run of each.
#
#   bench/findfiles/run.sh [BUILD_DIR]     (default: build; RUNS=7 pairs)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/pairs.sh
build=${1:-build}
runs=${RUNS:-7}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! log=$(cmake --build "$build" --target bench_findfiles 2>&1); then
  echo "$log" >&2
  exit 1
fi
bin="$build/bench_findfiles"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" generate "$work/tree"

# Both must find the same files before their times mean anything.
"$bin" list "$work/tree" '*.mid' | sort >"$work/ours.txt"
find "$work/tree" -iname '*.mid' | sort >"$work/find.txt"
cmp -s "$work/ours.txt" "$work/find.txt" || { echo "FindFiles and find found different files" >&2; exit 1; }
echo "matches: $(wc -l <"$work/ours.txt") files, the same for both"

if command -v strace >/dev/null; then
  opens() { strace -f -c -e trace=openat,open,getdents64,close -o "$work/strace.txt" "$@" >/dev/null && \
            awk '$NF ~ /^(openat|open|getdents64|close)$/ { printf "%s %s  ", $NF, $4 }' "$work/strace.txt"; echo; }
  echo "system calls, FindFiles: $(opens "$bin" find "$work/tree" '*.mid')"
  echo "system calls, find:      $(opens find "$work/tree" -iname '*.mid')"
fi

load_average before
"$bin" find "$work/tree" '*.mid' >/dev/null  # warm-up
find "$work/tree" -iname '*.mid' >/dev/null
ar=() ac=() br=() bc=()
for ((i = 0; i < runs; i++)); do
  read -r r c < <(timed "$bin" find "$work/tree" '*.mid')
  ar+=("$r") ac+=("$c")
  read -r r c < <(timed find "$work/tree" -iname '*.mid')
  br+=("$r") bc+=("$c")
done
load_average after
print_pairs "elapsed" FindFiles find ms "${ar[*]}" "${br[*]}"
print_pairs "cpu" FindFiles find ms "${ac[*]}" "${bc[*]}"
echo "(target: ratio <= 1.5)"
