#!/usr/bin/env bash
# Runs every test executable of a build whole in one process, twice over in a
# shuffled order (--gtest_repeat=2 --gtest_shuffle), as ctest runs each test
# in a process of its own: a test that leans on what an earlier one left
# behind fails here. Usage: whole-executables.sh BUILD_DIR [JOBS]
#
# The executables that share the work folder and the INI file beside the
# program (the main window's, the play list's and the INI saver's tests) and
# the one that starts its own jackd run one after another; the rest side by
# side. The desktop play list test runs only under desktop.sh (ctest).
set -uo pipefail
build=${1:?usage: whole-executables.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
build=$(cd "$build" && pwd)
logs="$build/whole-executables"
rm -rf "$logs" && mkdir -p "$logs"
export ORVELLA_AUDIO_DRIVER=dummy ORVELLA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 QT_QPA_PLATFORM=offscreen

serial='^test_(umain|umain_player|umain_output|playlist|playlist_nolib|hooks_ini|media_port)$'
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
serial_list=() parallel_list=()
for exe in "${all[@]}"; do
  if [[ $(basename "$exe") =~ $serial ]]; then serial_list+=("$exe"); else parallel_list+=("$exe"); fi
done
( rc=0; for exe in "${serial_list[@]}"; do run_one "$exe" || rc=1; done; exit $rc ) &
serial_pid=$!
printf '%s\n' "${parallel_list[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || status=1
wait "$serial_pid" || status=1
exit $status
