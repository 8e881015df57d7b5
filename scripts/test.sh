#!/usr/bin/env bash
# Installs what is missing, checks that every C and C++ file is formatted as
# .clang-format says, builds Orvella normally, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer, and runs every test in
# the first two builds and the media, window and LZH library tests in the third, then the
# bounded fuzz runs; clang-tidy looks at the program's sources after the
# normal build (scripts/tidy.sh). In the first two builds each test runs in a process of its
# own (ctest), then every test executable runs whole in one process, repeated
# and shuffled (scripts/whole-executables.sh). Fails when any test fails or
# when no test ran. Prints the time each step took.
#   JOBS=n        build jobs (default: the number of processors)
#   CTEST_JOBS=n  test jobs (default: each test preset's own)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests

jobs=${JOBS:-$(nproc)}
started=$SECONDS
step() {
  echo "== $1 (at $((SECONDS - started)) s)"
}
step "format"
bash scripts/format.sh
for preset in default asan tsan; do
  step "build: $preset"
  cmake --preset "$preset" >/dev/null
  # The ThreadSanitizer build runs only the tests of the threaded parts, so
  # it makes only their test programs (and what they need), not the tree.
  cmake --build --preset "$preset" -j "$jobs" $([ "$preset" = tsan ] && echo --target orvella_test_programs)
  if [ "$preset" = default ]; then
    step "clang-tidy (the program's sources, .clang-tidy's checks)"
    bash scripts/tidy.sh build "$jobs"
  fi
  step "test: $preset"
  if ! ctest --preset "$preset" ${CTEST_JOBS:+-j "$CTEST_JOBS"}; then
    dir=$([ "$preset" = default ] && echo build || echo "build-$preset")
    bash scripts/lsan-tracer-crash.sh ctest "$dir" || exit 1
    echo "== only LeakSanitizer's tracer crashed: those tests once more"
    ctest --preset "$preset" --rerun-failed ${CTEST_JOBS:+-j "$CTEST_JOBS"}
  fi
  if [ "$preset" != tsan ]; then
    step "test executables whole, repeated and shuffled: $preset"
    bash scripts/whole-executables.sh "$([ "$preset" = default ] && echo build || echo "build-$preset")" "$jobs"
  fi
done

if [ -x scripts/fuzz.sh ]; then
  step "fuzz (bounded)"
  bash scripts/fuzz.sh
fi
step "done"
