#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's own
# sources (app/, archives/, hooks/, platform/), compiled as the build
# BUILD_DIR compiles them, all files in parallel (run-clang-tidy over its
# compile_commands.json). Prints every finding once, as
#   FILE:LINE:COLUMN: CHECK: message
# with a count per check, and fails on any finding and on a file that
# clang-tidy cannot parse (its compiler errors are findings too).
# Usage: tidy.sh BUILD_DIR [JOBS]; the whole output in BUILD_DIR/clang-tidy.log.
#   TIDY_FILES=REGEX  only the sources whose paths (below the tree) match
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tidy.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
root=$PWD
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
log="$build/clang-tidy.log"
files="^$root/(app|archives|hooks|platform)/${TIDY_FILES:+.*(${TIDY_FILES})}"
count=$(python3 -c 'import json, re, sys
print(sum(1 for e in json.load(open(sys.argv[1])) if re.search(sys.argv[2], e["file"])))' \
        "$build/compile_commands.json" "$files")
[ "$count" -gt 0 ] || { echo "tidy: no source matches $files" >&2; exit 1; }
run-clang-tidy -p "$build" -j "$jobs" -quiet "$files" >"$log" 2>&1
rc=$?
# One line per finding: "path:line:col: check: message", paths relative.
findings=$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" |
           sed -nE "s#^$root/([^:]+:[0-9]+:[0-9]+): (warning|error): (.*) \[([^]]+)\]\$#\1: \4: \3#p" | sort -u)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "-- clang-tidy: $(wc -l <<<"$findings") finding(s); by check:"
  sed -E 's/^[^ ]+ ([^:]+):.*/\1/' <<<"$findings" | sort | uniq -c | sort -rn
  exit 1
fi
if [ "$rc" -ne 0 ]; then
  echo "-- clang-tidy failed without a finding it could name; its output: $log" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
echo "-- clang-tidy: no findings in $count source files"
