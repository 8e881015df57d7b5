#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset "fuzz"; each made by
# orvella_fuzz_target, cmake/FuzzTarget.cmake) and gives them all a
# bounded run at once, side by side (FUZZ_SECONDS each, default 20; the run
# is bounded by the clock, so it takes that long on any number of cores). A
# target named fuzz_NAME starts from the seed files in tests/fuzz/NAME/ when
# that folder exists, and from its own corpus of earlier runs, kept in
# build-fuzz/corpus/NAME/. Prints each target's start and end lines from its log
# (build-fuzz/logs/NAME.log); fails when a target finds a crash (the input is
# left in build-fuzz/ as crash-..., leak-... or timeout-...), or leaves anything in the
# temporary folder ($TMPDIR) it is given.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz >/dev/null
mapfile -t fuzz_targets < <(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#fuzz_targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "${fuzz_targets[@]}"

rm -rf build-fuzz/logs && mkdir -p build-fuzz/logs
# Runs one target; writes its summary to logs/NAME.summary; fails on a crash.
run_target() {
  local name=${1#fuzz_} seeds=() rc=0
  mkdir -p "build-fuzz/corpus/$name"
  [ -d "tests/fuzz/$name" ] && seeds=("../tests/fuzz/$name")
  # A temporary folder of the target's own, which must be empty afterwards.
  local tmp="$PWD/build-fuzz/tmp/$name"
  rm -rf "$tmp" && mkdir -p "$tmp"
  (cd build-fuzz && TMPDIR="$tmp" "./fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -artifact_prefix="$PWD/" "corpus/$name" "${seeds[@]}" >"logs/$name.log" 2>&1) || rc=$?
  local left=""
  if [ "$rc" -eq 0 ] && [ -n "$(ls -A "$tmp")" ]; then
    left=$(ls -A "$tmp" | head -3 | tr '\n' ' ')
    rc=1
  fi
  {
    if [ -n "$left" ]; then echo "-- fuzz_$name: FAILED, it left in its temporary folder: $left"
    elif [ "$rc" -eq 0 ]; then echo "-- fuzz_$name: ${seconds}s"; else echo "-- fuzz_$name: FAILED (log: build-fuzz/logs/$name.log)"; fi
    grep -E '^(#[0-9]+[[:space:]]+INITED|Done [0-9]+ runs)|ERROR|SUMMARY' "build-fuzz/logs/$name.log" | tail -n 4
  } >"build-fuzz/logs/$name.summary"
  return "$rc"
}
export -f run_target
export seconds

status=0
printf '%s\n' "${fuzz_targets[@]}" | xargs -P "${#fuzz_targets[@]}" -I{} bash -c 'run_target "$1"' _ {} || status=1
cat build-fuzz/logs/*.summary
exit $status
