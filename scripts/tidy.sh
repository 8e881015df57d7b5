#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's own
# sources (app/, archives/, hooks/, platform/), compiled as the build
# BUILD_DIR compiles them, all files in parallel (scripts/tidy.py over its
# compile_commands.json). Prints every finding once, as
#   FILE:LINE:COLUMN: CHECK: message
# with a count per check, and fails on any finding and on a file that
# clang-tidy cannot parse (its compiler errors are findings too). A file
# found clean is not checked again until clang-tidy, a .clang-tidy, its
# compile command or a file it includes changes (tidy.py says how).
# Usage: tidy.sh BUILD_DIR [JOBS]; the whole output in BUILD_DIR/clang-tidy.log.
#   TIDY_FILES=REGEX        only the sources whose paths (below the tree) match
#   ORVELLA_TIDY_CACHE=DIR  where the clean results are kept ("off": none)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tidy.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
files="^$PWD/(app|archives|hooks|platform)/${TIDY_FILES:+.*(${TIDY_FILES})}"
exec python3 scripts/tidy.py "$build" "$jobs" "$files" "$build/clang-tidy.log"
