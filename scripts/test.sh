#!/usr/bin/env bash
# Installs what is missing, checks that every C and C++ file is formatted as
# .clang-format says, builds Orvella normally, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer, and runs every test in
# the first two builds and the media, window and LZH library tests in the third, then the
# bounded fuzz runs; clang-tidy looks at the program's sources after the
# normal build (scripts/tidy.sh). In the first two builds each test runs in a
# process of its own (ctest), then every test executable runs whole in one
# process, repeated and shuffled (scripts/whole-executables.sh). Fails when
# any test fails or when no test ran. Prints when each step started and how
# long it took.
#
# The whole-executable passes spend most of their time waiting (on JACK
# servers, timers, pieces played in real time), so each starts as soon as
# its build is made and runs beside the steps that follow (clang-tidy, the
# tests, the next builds, the fuzz runs), which run at a lower priority
# than the passes so that their tests get the processor when they wake; both
# are awaited at the end, and their output is printed then. ctest, and the
# whole-executable passes, start the longest tests first by the times of
# the last run of the same preset, kept in ~/.cache/orvella/ctest/ (a fresh
# clone has none of its own).
#   JOBS=n        build jobs (default: the number of processors)
#   CTEST_JOBS=n  test jobs (default: each test preset's own)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests

jobs=${JOBS:-$(nproc)}
started=$SECONDS
costs="${XDG_CACHE_HOME:-$HOME/.cache}/orvella/ctest"
step() {
  echo "== $1 (at $((SECONDS - started)) s)"
}

# beside NAME LOG COMMAND...: runs COMMAND in the background in a process
# group of its own, its output into LOG, for await NAME.
declare -A beside_pid beside_start beside_log
below=""
beside() {
  local name=$1
  beside_log[$name]=$2
  shift 2
  echo "== $name (at $((SECONDS - started)) s, beside the next steps)"
  beside_start[$name]=$SECONDS
  setsid "$@" >"${beside_log[$name]}" 2>&1 &
  beside_pid[$name]=$!
  # The passes' tests wait, then want the processor at once (pieces played
  # in real time, devices starting): what runs beside them yields to them.
  below="nice -n 10"
}
# await NAME: waits for it, prints its output, fails when it failed.
await() {
  local name=$1 rc=0
  wait "${beside_pid[$name]}" || rc=$?
  unset "beside_pid[$name]"
  echo "== $name: ended after $((SECONDS - beside_start[$name])) s (at $((SECONDS - started)) s)"
  cat "${beside_log[$name]}"
  return "$rc"
}
# What still runs beside when the command ends early is ended with it.
trap 'for p in "${beside_pid[@]}"; do kill -- "-$p" 2>/dev/null || true; done' EXIT

dir_of() { [ "$1" = default ] && echo build || echo "build-$1"; }
# run_ctest PRESET: every test of the preset, longest first by the last
# run's times; the failed tests of a run whose only failures are
# LeakSanitizer tracer crashes are run again, up to three times (under load
# the crash has been seen twice in a row for the same test).
run_ctest() {
  local preset=$1 dir
  dir=$(dir_of "$preset")
  mkdir -p "$dir/Testing/Temporary" "$costs"
  [ -f "$dir/Testing/Temporary/CTestCostData.txt" ] || cp "$costs/$preset.txt" "$dir/Testing/Temporary/CTestCostData.txt" 2>/dev/null || true
  local rc=0
  $below ctest --preset "$preset" ${CTEST_JOBS:+-j "$CTEST_JOBS"} || rc=$?
  cp "$dir/Testing/Temporary/CTestCostData.txt" "$costs/$preset.txt" 2>/dev/null || true
  local round
  for round in 1 2 3; do
    [ "$rc" -ne 0 ] || return 0
    bash scripts/lsan-tracer-crash.sh ctest "$dir" || return 1
    echo "== only LeakSanitizer's tracer crashed: those tests again ($round of 3)"
    rc=0
    $below ctest --preset "$preset" --rerun-failed ${CTEST_JOBS:+-j "$CTEST_JOBS"} || rc=$?
  done
  return "$rc"
}

step "format"
bash scripts/format.sh
for preset in default asan tsan; do
  step "build: $preset"
  cmake --preset "$preset" >/dev/null
  # The ThreadSanitizer build runs only the tests of the threaded parts, so
  # it makes only their test programs (and what they need), not the tree.
  $below cmake --build --preset "$preset" -j "$jobs" $([ "$preset" = tsan ] && echo --target orvella_test_programs)
  if [ "$preset" != tsan ]; then
    beside "whole-$preset" "$(dir_of "$preset")/whole-executables.out" \
      env WHOLE_TIMES="$costs/whole-$preset.txt" bash scripts/whole-executables.sh "$(dir_of "$preset")" "$jobs"
  fi
  if [ "$preset" = default ]; then
    step "clang-tidy (the program's sources, .clang-tidy's checks)"
    $below bash scripts/tidy.sh build "$jobs"
  fi
  step "test: $preset"
  run_ctest "$preset"
done

status=0
if [ -x scripts/fuzz.sh ]; then
  step "fuzz (bounded)"
  $below bash scripts/fuzz.sh || status=1
fi
step "test executables whole, repeated and shuffled: default, asan"
await whole-default || status=1
await whole-asan || status=1
[ "$status" -eq 0 ] || { step "failed"; exit 1; }
step "done"
