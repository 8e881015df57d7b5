#!/usr/bin/env bash
# Shared by the benchmarks that measure windows (source it): a private Xvfb
# server (1280x1024, 24 bits) with openbox as its window manager, as a
# desktop has one: a window maps only once the window manager has taken it,
# which every program measured there pays for.

desktop_sh="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/desktop.sh"

# need_desktop: fails, saying what is missing, unless xvfb-run, openbox and
# xprop are installed.
need_desktop() {
  local tool
  for tool in xvfb-run openbox xprop; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; return 1; }
  done
}

# on_desktop COMMAND [ARG...]: runs COMMAND on a fresh private display with
# openbox taking its windows (Qt on its xcb platform); its exit status is
# the command's. openbox ends with it. Not an exec, so that the caller's
# EXIT trap (removing its work folder) still runs.
on_desktop() {
  (
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$desktop_sh" --inner "$@"
  )
}

# Inside xvfb-run (on_desktop): the window manager first, then the command.
if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = "--inner" ]; then
  set -euo pipefail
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
