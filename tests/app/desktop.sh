#!/usr/bin/env bash
# Runs the desktop play list test on a private Xvfb display, with openbox as
# window manager when it is installed (so that windows get a real frame) and
# Qt on X11. Screenshots go to the folder given.
#   desktop.sh <test binary> <screenshot folder> [gtest arguments]
# Exit code 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
if [ "${1:-}" = "--inner" ]; then
  shift
  binary="$1" shots="$2"
  shift 2
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null || true' EXIT
    if command -v xprop >/dev/null; then
      for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
      done
    else
      sleep 1
    fi
  fi
  ORVELLA_SCREENSHOTS="$shots" QT_QPA_PLATFORM=xcb "$binary" "$@"
  exit $?
fi
command -v xvfb-run >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
here=$(dirname "$(realpath "$0")")
# Allocations that the system's D-Bus library (loaded by Qt's xcb platform)
# keeps for the life of the process.
export LSAN_OPTIONS="suppressions=$here/../platform/qt/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset WAYLAND_DISPLAY
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inner "$@"
