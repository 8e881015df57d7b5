#!/usr/bin/env bash
# Runs every test executable of a build whole in one process, twice over in a
# shuffled order (--gtest_repeat=2 --gtest_shuffle), as ctest runs each test
# in a process of its own: a test that leans on what an earlier one left
# behind fails here. Usage: whole-executables.sh BUILD_DIR [JOBS]
#   WHOLE_TIMES=FILE  the seconds each executable took, "SECONDS NAME" a line:
#                     read to start the longest first (those not in it
#                     before all), and written anew at the end
#
# All run side by side: the tests of the program's windows each take a
# program folder of their own (tests/support/ProgramFolder.h), the JACK tests
# a server of their own. The desktop play list test runs only under
# desktop.sh (ctest).
set -uo pipefail
build=${1:?usage: whole-executables.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
build=$(cd "$build" && pwd)
logs="$build/whole-executables"
rm -rf "$logs" && mkdir -p "$logs"
export ORVELLA_AUDIO_DRIVER=dummy ORVELLA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 QT_QPA_PLATFORM=offscreen

mapfile -t all < <(find "$build" -name 'test_*' -type f -executable -not -path '*/CMakeFiles/*' \
                     -not -name test_playlist_desktop | sort)
[ "${#all[@]}" -gt 0 ] || { echo "no test executables in $build" >&2; exit 1; }
if [ -n "${WHOLE_TIMES:-}" ] && [ -f "$WHOLE_TIMES" ]; then
  # Longest first: the pass ends no sooner than its slowest executable.
  mapfile -t all < <(for exe in "${all[@]}"; do
                       t=$(awk -v n="$(basename "$exe")" '$2 == n { print $1 }' "$WHOLE_TIMES")
                       echo "${t:-999999} $exe"
                     done | sort -k1,1nr -k2 | cut -d' ' -f2-)
fi

# Runs one executable in its own folder; prints one line; fails when it
# does. Its seconds go to logs/NAME.seconds.
run_one() {
  local begun=$SECONDS rc=0
  run_whole "$1" || rc=$?
  echo "$((SECONDS - begun)) $(basename "$1")" >"$logs/$(basename "$1").seconds"
  return "$rc"
}
run_whole() {
  local exe=$1 name
  name=$(basename "$exe")
  if (cd "$(dirname "$exe")" && timeout 900 "./$name" --gtest_repeat=2 --gtest_shuffle >"$logs/$name.log" 2>&1); then
    echo "ok      $name"
  elif bash "$here/lsan-tracer-crash.sh" log "$logs/$name.log" &&
       (cd "$(dirname "$exe")" && timeout 900 "./$name" --gtest_repeat=2 --gtest_shuffle >"$logs/$name.log" 2>&1); then
    echo "ok      $name (second run: the first ended in LeakSanitizer's tracer crash)"
  else
    echo "FAILED  $name (log: $logs/$name.log)"
    grep -h '^\[  FAILED  \]' "$logs/$name.log" | sort -u | head -5
    return 1
  fi
}
export -f run_one run_whole
here=$(cd "$(dirname "$0")" && pwd)
export logs here

status=0
printf '%s\n' "${all[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
if [ -n "${WHOLE_TIMES:-}" ]; then
  mkdir -p "$(dirname "$WHOLE_TIMES")"
  cat "$logs"/*.seconds >"$WHOLE_TIMES" 2>/dev/null || true
fi
exit $status
