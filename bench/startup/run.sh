#!/usr/bin/env bash
# Start-up benchmark: time from start to the first shown window, Orvella
# against a minimal Qt 6 Widgets program that shows a line of Japanese text in
# the same font, in pairs, in one run; prints the load average before and
# after, the pairs and the pairwise ratios of the time and of the CPU time
# until the first paint (target: at most 1.05, goal 1.0).
#
#   bench/startup/run.sh [build folder (default: build)] [pairs (default: 40)]
#
# Runs on a private Xvfb server with openbox as its window manager, as a
# desktop has one: a window maps only once the window manager has taken it,
# which both programs pay for.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-40}"
. "$root/bench/desktop.sh"
need_desktop
cmake --build "$build" --target orvella bench_startup_minimal bench_startup_launch >/dev/null
on_desktop "$build/bench_startup_launch" "$runs" "$build/bench_startup_minimal" "$build/orvella"
