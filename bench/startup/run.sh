#!/usr/bin/env bash
# Start-up benchmark: time from start to the first shown window, Orvella
# against a minimal Qt 6 Widgets program, alternating, in one run; prints both
# and the ratio (target: at most 1.3).
#
#   bench/startup/run.sh [build folder (default: build)] [runs (default: 40)]
#
# Runs on the current X display, or on a private Xvfb server when there is none.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-40}"
cmake --build "$build" --target orvella bench_startup_minimal bench_startup_launch >/dev/null
cmd=("$build/bench_startup_launch" "$runs" "$build/bench_startup_minimal" "$build/orvella")
export QT_QPA_PLATFORM=xcb
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}"
fi
exec "${cmd[@]}"
