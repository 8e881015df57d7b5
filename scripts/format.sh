#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted as
# .clang-format says, and names the ones that are not. With --fix, formats
# them in place.
#   scripts/format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format for all the files (one a file cost ten times as long); it
# names each file that differs in its "FILE:LINE:COLUMN: error:" lines.
status=0
out=$(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1 >/dev/null) || status=$?
mapfile -t bad < <(sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<<"$out" | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted as .clang-format says: %s\n' "${bad[@]}"
  echo "(scripts/format.sh --fix formats them)"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "clang-format failed:" >&2
  head -n 20 <<<"$out" >&2
  exit 1
fi
echo "format: all ${#files[@]} C and C++ files as .clang-format says"
