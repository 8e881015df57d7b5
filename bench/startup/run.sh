#!/usr/bin/env bash
# Start-up benchmark: time from start to the first shown window, Orvella
# against a minimal Qt 6 Widgets program that shows a line of Japanese text in
# the same font, in pairs, in one run; prints the load average before and
# after, the pairs and the pairwise ratios (target: at most 1.3, goal 1.1).
#
#   bench/startup/run.sh [build folder (default: build)] [pairs (default: 40)]
#
# Runs on a private Xvfb server with openbox as its window manager, as a
# desktop has one: a window maps only once the window manager has taken it,
# which both programs pay for.
set -euo pipefail
if [ "${1:-}" = "--inner" ]; then
  shift
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }
  echo "window manager: openbox (pid $wm) on display $DISPLAY"
  "$@"
  exit $?
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-40}"
for tool in xvfb-run openbox xprop; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
cmake --build "$build" --target orvella bench_startup_minimal bench_startup_launch >/dev/null
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inner \
  "$build/bench_startup_launch" "$runs" "$build/bench_startup_minimal" "$build/orvella"
