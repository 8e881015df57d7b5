#!/usr/bin/env bash
# The two set-up commands against the two package lists:
#   1. scripts/packages-program.txt and scripts/packages-test.txt name each
#      package once, and no package is on both;
#   2. scripts/run.sh on a machine without any of them (dpkg, apt-get, sudo,
#      cmake and nice stood in for by recorders) installs exactly the
#      program's list, no test package; configures the "run" preset, builds
#      it at a low priority with fewer jobs than processors, and starts the
#      program it built with the arguments given;
#   3. scripts/deps.sh --tests, as scripts/test.sh runs it, installs both lists;
#   4. the "run" preset, configured for real from these sources, has the
#      program, its libraries and tools among its targets and no test or
#      benchmark target.
#
#   setup.sh <source folder>
set -euo pipefail
src="$(realpath "$1")"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

names() { sed 's/#.*//' "$1" | tr -s ' \t' '\n' | sed '/^$/d'; }
program=$(names "$src/scripts/packages-program.txt" | sort)
tests=$(names "$src/scripts/packages-test.txt" | sort)

# 1. The lists.
[ -n "$program" ] && [ -n "$tests" ] || fail "a package list is empty"
twice=$(printf '%s\n%s\n' "$program" "$tests" | sort | uniq -d)
[ -z "$twice" ] || fail "named twice (or on both lists): $(tr '\n' ' ' <<<"$twice")"
bad=$(printf '%s\n%s\n' "$program" "$tests" | grep -v '^[a-z0-9][a-z0-9.+-]*$' || true)
[ -z "$bad" ] || fail "not package names: $bad"
echo "1. $(wc -l <<<"$program") program packages and $(wc -l <<<"$tests") test packages, none on both"

# The scripts in a tree of their own, with recorders in front of the tools.
repo="$tmp/repo"
mkdir -p "$repo/scripts" "$repo/build-run" "$tmp/bin"
cp "$src/scripts/run.sh" "$src/scripts/deps.sh" "$src/scripts/packages-program.txt" \
  "$src/scripts/packages-test.txt" "$repo/scripts/"
log="$tmp/calls"
recorder() { # recorder NAME BODY
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n%s\n' "$1" "$log" "$2" >"$tmp/bin/$1"
  chmod +x "$tmp/bin/$1"
}
recorder dpkg-query 'exit 1'                  # nothing is installed
recorder apt-get 'exit 0'
recorder sudo '"$@"'
recorder cmake 'exit 0'
recorder nice 'shift 2; "$@"'
recorder nproc 'echo 8'
printf '#!/usr/bin/env bash\necho "orvella $*" >>"%s"\n' "$log" >"$repo/build-run/orvella"
chmod +x "$repo/build-run/orvella"

installed() { # the packages handed to apt-get install, one a line
  sed -n 's/^apt-get install -y -q --no-install-recommends //p' "$log" | tr ' ' '\n' | sed '/^$/d' | sort
}

# 2. run.sh.
: >"$log"
# (JOBS unset: the test command itself may run under JOBS=n.)
PATH="$tmp/bin:$PATH" env -u JOBS bash "$repo/scripts/run.sh" song.mid >"$tmp/run.out" 2>&1 || fail "run.sh: $(cat "$tmp/run.out")"
[ "$(installed)" = "$program" ] || fail "run.sh installed
$(installed)
and not the program's list"
leaked=$(comm -12 <(installed) <(cat <<<"$tests"))
[ -z "$leaked" ] || fail "run.sh installed test packages: $(tr '\n' ' ' <<<"$leaked")"
grep -qx 'cmake --preset run' "$log" || fail "run.sh did not configure the run preset: $(cat "$log")"
build=$(grep '^cmake --build' "$log" || true)
[ "$build" = "cmake --build --preset run -j 4" ] || fail "run.sh built with '$build', not the run preset on 4 of 8 processors"
grep -q '^nice -n 10 cmake --build' "$log" || fail "run.sh did not build at a low priority"
[ "$(tail -1 "$log")" = "orvella song.mid" ] || fail "run.sh did not start build-run/orvella song.mid: $(tail -1 "$log")"
: >"$log"
PATH="$tmp/bin:$PATH" JOBS=3 bash "$repo/scripts/run.sh" >/dev/null 2>&1 || fail "JOBS=3 run.sh failed"
grep -qx 'cmake --build --preset run -j 3' "$log" || fail "JOBS=3 run.sh did not build with 3 jobs: $(grep '^cmake --build' "$log")"
echo "2. run.sh installs the program's list only, builds the run preset with nice -n 10 on 4 of 8"
echo "   processors (JOBS=n: n) and starts build-run/orvella"

# 3. deps.sh --tests.
: >"$log"
PATH="$tmp/bin:$PATH" bash "$repo/scripts/deps.sh" --tests >/dev/null 2>&1 || fail "deps.sh --tests failed"
[ "$(installed)" = "$(printf '%s\n%s\n' "$program" "$tests" | sort)" ] || fail "deps.sh --tests did not install both lists"
grep -qx 'bash scripts/deps.sh --tests' "$src/scripts/test.sh" || fail "test.sh does not install both lists"
echo "3. deps.sh --tests (test.sh) installs both lists"

# 4. The run preset's targets.
(cd "$src" && cmake --preset run -B "$tmp/build" >"$tmp/configure.log" 2>&1) ||
  { cat "$tmp/configure.log"; fail "the run preset does not configure"; }
targets=$(ninja -C "$tmp/build" -t targets all | sed 's/:.*//' | grep -v '/\|\.o$\|\.a$' | sort -u)
for wanted in orvella orvella-rcp2mid orvella-sound.so GSReset.mid UNLHA32.DLL UNZIP32.DLL tar32.dll CAB32.DLL; do
  grep -qx "$wanted" <<<"$targets" || fail "the run preset does not build $wanted"
done
extra=$(grep -E '^(test_|bench_|fuzz_|qt_drag_source|orvella_headless|orvella_test|double_|gtest|gmock)' <<<"$targets" || true)
[ -z "$extra" ] || fail "the run preset builds test targets: $(tr '\n' ' ' <<<"$extra")"
grep -q 'add_test\|gtest' "$tmp/build/CTestTestfile.cmake" 2>/dev/null && fail "the run preset defines tests"
echo "4. the run preset builds the program, its libraries and tools, and no test or benchmark target"

[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
