#!/usr/bin/env bash
# The text decoder (detection and decoding, as the viewer reads a readme)
# against `iconv -f CP932 -t UTF-8` on the same 4 MiB CP932 readme, in one
# run: after one warm-up run each, RUNS pairs (decoder, iconv, decoder,
# iconv, ...), each timed for its elapsed and its CPU time. Both outputs must
# be the same bytes first. Prints the load average before and after, every
# pair, and the minimum and median of the pairwise ratios (target: 2 or
# less). The same is then done for the EUC-JP form of the readme against
# `iconv -f EUC-JP-MS`.
#
#   bench/textdecode/run.sh [BUILD_DIR]     (default: build; RUNS=9 pairs)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/pairs.sh
build=${1:-build}
runs=${RUNS:-9}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! log=$(cmake --build "$build" --target bench_textdecode 2>&1); then
  echo "$log" >&2
  exit 1
fi
bin="$build/bench_textdecode"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" readme $((4 * 1024 * 1024 * 3 / 2)) >"$work/readme.utf8"
iconv -f UTF-8 -t CP932 "$work/readme.utf8" >"$work/readme.sjis"
# 4 MiB, cut after the last line end within them, so that no character is
# cut in two.
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(4 << 20); open(sys.argv[2], "wb").write(d[: d.rfind(b"\n") + 1])' \
  "$work/readme.sjis" "$work/readme.txt"
iconv -f CP932 -t UTF-8 "$work/readme.txt" | iconv -f UTF-8 -t EUC-JP-MS >"$work/readme.euc"
echo "readme: $(stat -c %s "$work/readme.txt") bytes of CP932, $(stat -c %s "$work/readme.euc") of EUC-JP"

bench_one() {  # FILE ICONV_CODE
  "$bin" "$1" >"$work/ours.out"
  iconv -f "$2" -t UTF-8 "$1" >"$work/iconv.out"
  cmp -s "$work/ours.out" "$work/iconv.out" || { echo "the decoder and iconv -f $2 gave different texts" >&2; exit 1; }
  echo "outputs: $(stat -c %s "$work/ours.out") bytes of UTF-8, the same for both"
  load_average before
  "$bin" "$1" >/dev/null  # warm-up
  iconv -f "$2" -t UTF-8 "$1" >/dev/null
  local ar=() ac=() br=() bc=() r c i
  for ((i = 0; i < runs; i++)); do
    read -r r c < <(timed "$bin" "$1")
    ar+=("$r") ac+=("$c")
    read -r r c < <(timed iconv -f "$2" -t UTF-8 "$1")
    br+=("$r") bc+=("$c")
  done
  load_average after
  print_pairs "elapsed" decoder "iconv -f $2" ms "${ar[*]}" "${br[*]}"
  print_pairs "cpu" decoder "iconv -f $2" ms "${ac[*]}" "${bc[*]}"
}

echo "== CP932"
bench_one "$work/readme.txt" CP932
echo "== EUC-JP"
bench_one "$work/readme.euc" EUC-JP-MS
echo "(target: ratio <= 2)"
