#!/usr/bin/env bash
# Desktop smoke test: starts the built program on a private Xvfb display
# (with openbox as window manager when it is installed, so that the window
# gets a real frame), waits until its main window is shown, checks what a user
# would see first (the caption, the client area that the list box must fill,
# a window on top without minimize or maximize, in the task bar, whose
# smallest size the window manager knows), saves screenshots, drags
# the frame below the smallest size and above it, opens the "設定" menu at the
# window's corner and switches always-on-top off and on with it, and ends the
# program with Esc.
#
#   smoke.sh <orvella binary> <screenshot folder> [<drag source>]
#
# With the drag source (qt_drag_source), a folder is also dragged onto the
# window as a file manager drags it, and must arrive.
#
# The program runs from a copy in a temporary folder, so its work folder and
# INI file never land in the build folder. Exit code 77 (skipped) only when
# Xvfb is not installed.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  shift
  program="$1" shots="$2" work="$3" dragger="${4:-}"
  log="$work/orvella.log"
  pid=""
  fail() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$log" 2>/dev/null || true
    exit 1
  }

  # The screen position of a window's client area, and of its frame (the
  # client less the frame extents the window manager reports).
  window_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'
  }
  frame_origin() {
    local xy ext
    xy=$(window_origin "$1")
    ext=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$ext" ] || ext="0,0,0,0"
    awk -v xy="$xy" -v ext="$ext" 'BEGIN {split(xy, p, ","); split(ext, e, ","); print p[1] - e[1] "," p[2] - e[3]}'
  }

  if command -v openbox >/dev/null; then
    # The title bar of a tool window: the caption and a close box.
    cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><theme><titleLayout>LC</titleLayout></theme></openbox_config>
XML
    openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
    echo "window manager: openbox"
  else
    echo "window manager: none (openbox is not installed)"
  fi

  ORVELLA_STARTUP_PROBE=1 QT_QPA_PLATFORM=xcb "$program" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^orvella-startup-probe shown' "$log" && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing a window"
    sleep 0.1
  done
  grep -q '^orvella-startup-probe shown' "$log" || fail "no window was shown within 30 s"

  wid=$(timeout 10 xdotool search --sync --limit 1 --name '^Orvella 1\.33$' 2>/dev/null || true)
  [ -n "$wid" ] || fail "no window is captioned \"Orvella 1.33\""
  sleep 0.5  # let the first paint land

  # The designed outer size 169 x 100 maps to a client area of 161 x 73
  # (the list box, 161 x 49 at 0, 24, fills it below the buttons).
  geometry=$(xdotool getwindowgeometry "$wid")
  echo "$geometry"
  echo "$geometry" | grep -q 'Geometry: 161x73' || fail "client area is not 161x73"
  # No minimize or maximize function (Motif hints: MWM_FUNC_MINIMIZE 0x8,
  # MWM_FUNC_MAXIMIZE 0x10), so no such buttons where the desktop honours them.
  functions=$(xprop -id "$wid" _MOTIF_WM_HINTS | sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p')
  [ -n "$functions" ] || fail "the window has no Motif hints"
  (( (functions & 0x18) == 0 )) || fail "the window offers minimize or maximize (functions $functions)"
  if command -v openbox >/dev/null; then
    xprop -id "$wid" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' || fail "the window is not always on top"
    # In the task bar: an ordinary window that no hidden leader holds.
    xprop -id "$wid" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL' ||
      fail "the window is not a normal window: $(xprop -id "$wid" _NET_WM_WINDOW_TYPE)"
    ! xprop -id "$wid" WM_TRANSIENT_FOR | grep -q 'window id' || fail "the window is held by another window"
    xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'minimum size: 161 by 73' ||
      fail "the window manager is not told the smallest size: $(xprop -id "$wid" WM_NORMAL_HINTS)"
  fi

  mkdir -p "$shots"
  import -window "$wid" -frame "$shots/main.png"
  import -window root "$shots/screen.png"
  echo "screenshots: $shots/main.png $shots/screen.png"

  if command -v openbox >/dev/null; then
    frame=$(frame_origin "$wid")
    [ "$frame" = "152,585" ] || fail "the window's frame is at $frame, not 152,585"

    # Dragging the frame smaller than 169 x 100 springs back to it (client
    # 161 x 73); larger sizes stay (where the bottom would leave the screen,
    # the window manager moves the window up).
    client_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
    for resize in "100 40 161x73" "292 173 292x173" "161 73 161x73"; do
      set -- $resize
      xdotool windowsize "$wid" "$1" "$2"
      size=""
      for _ in $(seq 30); do
        sleep 0.1
        size=$(client_size "$wid")
        [ "$size" = "$3" ] && break
      done
      [ "$size" = "$3" ] || fail "resized to $1x$2, the client area is $size, not $3"
    done
    echo "resizing: kept at least 161x73, larger sizes stay"

    # "設定" (the last button, client 128..160 x 0..24) opens the popup menu
    # with its top-left corner at the window's; its first entry switches
    # always-on-top off, which makes a new window, and on again.
    frame=$(frame_origin "$wid")  # the window manager may have moved it to keep it on screen
    for expect in off on; do
      xdotool mousemove --window "$wid" 144 12 click 1
      menu=""
      for _ in $(seq 50); do
        menu=$(xdotool search --onlyvisible --classname orvella 2>/dev/null | grep -vx "$wid" | head -1 || true)
        [ -n "$menu" ] && break
        sleep 0.1
      done
      [ -n "$menu" ] || fail "\"設定\" opened no menu"
      at=$(window_origin "$menu")
      if [ "$at" != "$frame" ]; then
        # A menu taller than the room below the corner is moved up, at the
        # same x, just enough to end at the screen's bottom.
        menu_bottom=$(xwininfo -id "$menu" | awk '/Absolute upper-left Y/ {y=$4} /Height:/ {h=$2} END {print y + h}')
        screen_bottom=$(xwininfo -root | awk '/Height:/ {print $2}')
        [ "${at%,*}" = "${frame%,*}" ] && [ "$menu_bottom" = "$screen_bottom" ] ||
          fail "the menu opened at $at (bottom $menu_bottom), not at the window's corner $frame"
      fi
      [ "$expect" = off ] && import -window root "$shots/menu.png"
      xdotool mousemove --window "$menu" 30 8 click 1
      old="$wid"
      wid=""
      for _ in $(seq 50); do
        wid=$(xdotool search --onlyvisible --name '^Orvella 1\.33$' 2>/dev/null | grep -vx "$old" | head -1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
      done
      [ -n "$wid" ] || fail "switching always-on-top $expect made no new window"
      # The window manager takes the new window in its own time: its state
      # and place are waited for (up to 10 s), not looked at once.
      for _ in $(seq 100); do
        if xprop -id "$wid" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE'; then above=on; else above=off; fi
        at=$(frame_origin "$wid")
        [ "$above" = "$expect" ] && [ "$at" = "$frame" ] && break
        sleep 0.1
      done
      [ "$above" = "$expect" ] || fail "always-on-top is $above after switching it $expect"
      [ "$at" = "$frame" ] || fail "the re-created window moved to $at"
      echo "always-on-top switched $expect: new window $wid at $frame"
    done
  fi

  if [ -n "$dragger" ]; then
    # A folder dragged from a "file manager" onto the list box (after the
    # always-on-top switches) reaches the drop handler: the caption shows the
    # folder's name and the list its MIDI file. The source is told "copy".
    mkdir -p "$work/songs"
    : >"$work/songs/a.mid"
    "$dragger" "$work/songs" >"$work/drag.log" 2>&1 &
    src=$(timeout 10 xdotool search --sync --limit 1 --name '^drag-source$' 2>/dev/null || true)
    [ -n "$src" ] || fail "the drag source did not appear"
    sleep 0.3
    IFS=, read -r sx sy <<<"$(window_origin "$src")"
    IFS=, read -r tx ty <<<"$(window_origin "$wid")"
    sx=$((sx + 60)) sy=$((sy + 60)) tx=$((tx + 80)) ty=$((ty + 50))
    xdotool mousemove "$sx" "$sy" mousedown 1
    for i in 1 2 3 4 5 6 7 8; do  # the pointer travels to the list box
      xdotool mousemove $((sx + (tx - sx) * i / 8)) $((sy + (ty - sy) * i / 8))
      sleep 0.1
    done
    xdotool mousemove $((tx + 2)) $((ty + 2))
    sleep 0.3
    xdotool mouseup 1
    dropped=""
    for _ in $(seq 50); do
      dropped=$(xdotool search --name '^songs$' 2>/dev/null | grep -x "$wid" || true)
      [ -n "$dropped" ] && break
      sleep 0.1
    done
    [ -n "$dropped" ] || fail "the dropped folder did not reach the window (caption: $(xdotool getwindowname "$wid"))"
    for _ in $(seq 30); do
      grep -q '^drag ended' "$work/drag.log" && break
      sleep 0.1
    done
    grep -q '^drag ended: copy' "$work/drag.log" || fail "the drop was not taken as a copy: $(cat "$work/drag.log")"
    sleep 0.3
    import -window "$wid" -frame "$shots/drop.png"
    echo "drop: a folder dragged onto the window reached it as a copy"
  fi

  timeout 5 xdotool windowactivate --sync "$wid" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$wid" || true
  xdotool key --clearmodifiers Escape
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "Esc did not end the program"
  fi
  wait "$pid" || fail "the program ended with code $?"
  echo "PASS"
  exit 0
fi

program="$(realpath "$1")"
shots="$(realpath -m "$2")"
if ! command -v Xvfb >/dev/null || ! command -v xvfb-run >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/deps.sh installs it)"
  exit 77
fi
for tool in xdotool xprop import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done
# In the sanitizer build: what the system's libraries keep until exit is not
# the program's leak.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/orvella"
dragger=""
[ -n "${3:-}" ] && dragger="$(realpath "$3")"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inner "$work/orvella" "$shots" "$work" "$dragger"
