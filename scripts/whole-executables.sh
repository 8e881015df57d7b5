#!/usr/bin/env bash
# Runs every test executable of a build whole in one process, twice over in a
# shuffled order (--gtest_repeat=2 --gtest_shuffle), as ctest runs each test
# in a process of its own: a test that leans on what an earlier one left
# behind fails here. Usage: whole-executables.sh BUILD_DIR [JOBS]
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

# Runs one executable in its own folder; prints one line; fails when it does.
run_one() {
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
export -f run_one
here=$(cd "$(dirname "$0")" && pwd)
export logs here

status=0
printf '%s\n' "${all[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
exit $status
