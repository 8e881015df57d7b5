#!/usr/bin/env bash
# Start-up benchmark, the steady figure: the instructions each program runs
# from its start to its first painted window (callgrind, all threads, up to
# the start-up probe's stamp), Orvella against the minimal Qt window of
# run.sh, in pairs (A B A B ...) on the same private Xvfb with openbox.
# Unlike the wall and CPU time of run.sh, a count hardly moves with the load
# of the machine; it leaves out what the kernel, the caches and the window
# manager cost. Prints the load average before and after, every pair with
# the ratio, and for each program the part spent by the dynamic loader
# before main and the part from main on.
#
#   bench/startup/instructions.sh [build folder (default: build)] [pairs (default: 2)]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
pairs="${2:-2}"
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }
command -v callgrind_annotate >/dev/null || { echo "needs callgrind_annotate (valgrind)" >&2; exit 1; }
. "$root/bench/desktop.sh"
if [ "${3:-}" != "--inner" ]; then
  need_desktop
  cmake --build "$build" --target orvella bench_startup_minimal >/dev/null
  on_desktop bash "$0" "$build" "$pairs" --inner
  exit $?
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVELLA_STARTUP_PROBE=1
target=1.05 goal=1.0

# count PROGRAM: prints "<total> <dynamic loader> <main>" for one run, the
# instructions until the probe's stamp; fails when no window showed.
count() {
  local program=$1 run="$work/run.$RANDOM"
  mkdir "$run"
  valgrind --tool=callgrind --dump-before='*StartupProbe*Stamp*' --callgrind-out-file="$run/out.%p" \
    --log-file="$run/valgrind.log" "$program" 2>"$run/stderr" &
  local pid=$! shown=""
  for _ in $(seq 1200); do
    if grep -q '^orvella-startup-probe shown ' "$run/stderr"; then shown=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # The dump before the stamp is written when the stamp is reached; give it
  # the moment it takes.
  local dump=""
  for _ in $(seq 100); do
    dump=$(ls "$run"/out.*.1 2>/dev/null | head -1)
    [ -n "$dump" ] && grep -q '^totals:\|^summary:' "$dump" && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$shown" ] || [ -z "$dump" ]; then
    echo "$program showed no window under callgrind; its output:" >&2
    cat "$run/stderr" "$run/valgrind.log" >&2
    return 1
  fi
  local total loader main
  total=$(sed -n 's/^\(totals\|summary\): *//p' "$dump" | head -1)
  # Inclusive counts: the loader's start (relocation of every object before
  # main) and main.
  callgrind_annotate --inclusive=yes --threshold=100 "$dump" >"$run/annotated" 2>/dev/null
  loader=$(grep -m1 'rtld.c:_dl_start ' "$run/annotated" | awk '{gsub(",", "", $1); print $1}')
  main=$(grep -m1 ':main \[' "$run/annotated" | awk '{gsub(",", "", $1); print $1}')
  echo "$total ${loader:-0} ${main:-0}"
}

load() { echo "load average $1: $(cut -d' ' -f1-3 /proc/loadavg)"; }

a="$build/bench_startup_minimal" b="$build/orvella"
load before
declare -a ta tb ratios
echo "pairs (instructions until the first painted window: baseline, measured, ratio;"
echo "       of which the dynamic loader before main: baseline, measured; from main on: baseline, measured):"
for i in $(seq "$pairs"); do
  read -r xa la ma < <(count "$a")
  read -r xb lb mb < <(count "$b")
  [ -n "${xa:-}" ] && [ -n "${xb:-}" ] || exit 1
  ta+=("$xa") tb+=("$xb")
  r=$(awk -v x="$xa" -v y="$xb" 'BEGIN { printf "%.4f", y / x }')
  ratios+=("$r")
  printf '  %3d  %12d  %12d  %s   %11d  %11d   %11d  %11d\n' "$i" "$xa" "$xb" "$r" "$la" "$lb" "$ma" "$mb"
done
load after
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'baseline %-40s median %.2f M instructions\n' "$a" "$(awk -v v="$(median "${ta[@]}")" 'BEGIN { print v / 1e6 }')"
printf 'measured %-40s median %.2f M instructions\n' "$b" "$(awk -v v="$(median "${tb[@]}")" 'BEGIN { print v / 1e6 }')"
m=$(median "${ratios[@]}")
printf 'pairwise ratio measured/baseline: min %s median %.4f  (target <= %s, goal %s)\n' \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" "$m" "$target" "$goal"
if awk -v m="$m" -v g="$goal" 'BEGIN { exit !(m <= g) }'; then
  echo "goal met: the median at most $goal"
elif awk -v m="$m" -v t="$target" 'BEGIN { exit !(m <= t) }'; then
  echo "target met: the median at most $target (goal $goal not met)"
else
  echo "TARGET MISSED: the median above $target ($m)"
fi
