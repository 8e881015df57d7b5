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
# servers, timers, pieces played in real time), so each runs beside steps
# that are no tests: the default pass beside clang-tidy and the two sanitizer
# builds, the asan pass beside the fuzz runs. Those run at a lower priority
# (nice 10), so that the passes' tests get the processor when they wake; no
# two test runs overlap. The passes' output is printed when they are
# awaited. ctest, and the whole-executable passes, start the longest tests
# first by the times of the last run of the same preset, kept in
# ~/.cache/orvella/ctest/ (a fresh clone has none of its own).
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
  ctest --preset "$preset" ${CTEST_JOBS:+-j "$CTEST_JOBS"} || rc=$?
  cp "$dir/Testing/Temporary/CTestCostData.txt" "$costs/$preset.txt" 2>/dev/null || true
  local round
  for round in 1 2 3; do
    [ "$rc" -ne 0 ] || return 0
    bash scripts/lsan-tracer-crash.sh ctest "$dir" || return 1
    echo "== only LeakSanitizer's tracer crashed: those tests again ($round of 3)"
    rc=0
    ctest --preset "$preset" --rerun-failed ${CTEST_JOBS:+-j "$CTEST_JOBS"} || rc=$?
  done
  return "$rc"
}

step "format"
bash scripts/format.sh
build() { # build PRESET: the ThreadSanitizer build makes only the test
  # programs of the threaded parts it runs (and what they need).
  cmake --preset "$1" >/dev/null
  $below cmake --build --preset "$1" -j "$jobs" $([ "$1" = tsan ] && echo --target orvella_test_programs)
}
whole() { # whole PRESET: its whole-executable pass, beside what follows
  beside "whole-$1" "$(dir_of "$1")/whole-executables.out" \
    env WHOLE_TIMES="$costs/whole-$1.txt" bash scripts/whole-executables.sh "$(dir_of "$1")" "$jobs"
}
status=0
step "build: default"
build default
step "test: default"
run_ctest default
whole default
step "clang-tidy (the program's sources, .clang-tidy's checks)"
$below bash scripts/tidy.sh build "$jobs"
step "build: asan"
build asan
step "build: tsan"
build tsan
step "test executables whole, repeated and shuffled: default"
await whole-default || status=1
step "test: asan"
run_ctest asan
whole asan
if [ -x scripts/fuzz.sh ]; then
  step "fuzz (bounded)"
  $below bash scripts/fuzz.sh || status=1
fi
step "test executables whole, repeated and shuffled: asan"
await whole-asan || status=1
step "test: tsan"
run_ctest tsan || status=1
[ "$status" -eq 0 ] || { step "failed"; exit 1; }
step "done"
