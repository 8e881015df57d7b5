#!/usr/bin/env bash
# FindFiles with the mask *.mid against `find DIR -iname '*.mid'` on the same
# generated tree (about 100,000 files in 10,000 folders), in one run. Each
# tool runs several times, alternating, after one warm-up run each; the
# medians are compared. Prints both times and the ratio (target: 1.5 or less).
#
#   bench/findfiles/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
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

now() { date +%s%N; }
ours=()
theirs=()
for ((i = 0; i <= runs; i++)); do
  t0=$(now); "$bin" find "$work/tree" '*.mid' >/dev/null; t1=$(now)
  find "$work/tree" -iname '*.mid' >/dev/null; t2=$(now)
  if [ "$i" -gt 0 ]; then  # run 0 warms the caches
    ours+=($(( (t1 - t0) / 1000 )))
    theirs+=($(( (t2 - t1) / 1000 )))
  fi
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_find=$(median "${theirs[@]}")
echo "FindFiles: ${m_ours} us (median of $runs)"
echo "find:      ${m_find} us (median of $runs)"
awk -v a="$m_ours" -v b="$m_find" 'BEGIN { printf "ratio FindFiles/find: %.2f (target <= 1.5)\n", a / b }'
