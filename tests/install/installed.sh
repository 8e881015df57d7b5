#!/usr/bin/env bash
# The installed program as a user meets it: installs the build into a
# scratch prefix (cmake --install --prefix), makes the prefix read-only and
# runs the installed bin/orvella under Xvfb as a user whose HOME is a fresh
# folder (as "nobody" when the test runs as root, since root may write
# anywhere). It checks, in this order:
#
#   1. an LZH given on the command line is unpacked into the user's work
#      folder ~/.cache/orvella/TEST (mode 0700) and listed: "次" walks the
#      list up to readme.txt, which the viewer shows from that folder; a
#      program of the same user on another display (its own xvfb-run) uses
#      TEST-2 and leaves TEST alone; the GS reset finds GSReset.mid in
#      share/orvella and plays it through the sound module of lib/orvella;
#   2. a second start with a file hands it over: the first window's caption
#      becomes the file's name, the second process ends with status 0; a
#      start without files ends with status 0 as well and brings the main
#      window to the front;
#   3. SIGTERM while a piece plays ends the program with status 0, the
#      placement it was moved to is in ~/.config/orvella/orvella.ini and the
#      work folder is emptied (a folder the user may not write keeps its
#      files, a file held open goes, a link out goes as a link); with the INI made unwritable, SIGTERM
#      still ends it at once, with status 1 and the error on standard error
#      (no box waits for a user who is not there), while after Esc the error
#      box waits, and OK ends it with 0;
#   4. the next start (on an X server of its own) puts the window there
#      again; moved once more, the end of the display (that X server killed)
#      still saves the new placement;
#   5. nothing was written into the prefix (after step 6 too);
#   6. run as root (when the test runs as root), the program keeps its INI
#      and work folder in root's XDG folders, not beside itself;
#   0. before all that, the installed menu entry claims exactly the types of
#      file-types.txt; without a display: --help and --version answer (as
#      the manual page has them), a wrong option is a usage error (2), and a
#      start without a display says so in one line and ends with 1, not
#      with an abort; on the desktop, a file named like an option is opened
#      after "--".
#
#   installed.sh <build folder> <fixtures folder> <screenshot folder>
#
# Exit code 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

# ---- what both inner parts use; scratch, fixtures and shots are set first.
setup() {
  prefix="$scratch/prefix" home="$scratch/home" log="$scratch/logs"
  work="$home/.cache/orvella/TEST"
}
pids=()
fail() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  echo "FAIL: $*"
  for f in "$log"/*.log; do
    echo "--- $f"
    cat "$f"
  done
  exit 1
}
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
# The installed program, as the user, in the user's environment; run it
# with & (the exec makes $! the program itself).
orvella() { # orvella LOGNAME [FILE...]
  local name="$1"
  shift
  exec env -i PATH=/usr/bin:/bin HOME="$home" USER=nobody DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$scratch/run" \
    QT_QPA_PLATFORM=xcb ORVELLA_STARTUP_PROBE=1 ORVELLA_AUDIO_DRIVER=dummy \
    ORVELLA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 LSAN_OPTIONS="${LSAN_OPTIONS:-}" \
    "${as_user[@]}" "$prefix/bin/orvella" "$@" >"$log/$name.log" 2>&1
}
wait_shown() { # wait_shown LOGNAME PID
  for _ in $(seq 300); do
    grep -q '^orvella-startup-probe shown' "$log/$1.log" && return 0
    kill -0 "$2" 2>/dev/null || fail "$1 ended before showing a window"
    sleep 0.1
  done
  fail "$1 showed no window within 30 s"
}
window_named() { # window_named REGEX: the first window of that name, waiting up to 10 s
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
ends_within() { # ends_within PID SECONDS: sets status to its exit status, or fails
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      status=0
      wait "$1" || status=$?
      return 0
    fi
    sleep 0.1
  done
  fail "process $1 still runs after $2 s"
}
# left,top of the saved normal rectangle (items 6 and 7 of the bounds).
saved_origin() {
  sed -n 's/^Fmain\.Bounds=//p' "$home/.config/orvella/orvella.ini" 2>/dev/null | awk -F, '{print $6 "," $7}'
}
mode_of() { stat -c %a "$1"; }

if [ "${1:-}" = "--inner" ]; then
  shift
  scratch="$1" fixtures="$2" shots="$3"
  setup
  mkdir -p "$shots"

  # 1. The archive on the command line.
  cp "$fixtures/playlist/songs.lzh" "$scratch/in/"
  orvella first "$scratch/in/songs.lzh" &
  first=$!
  pids+=("$first")
  wait_shown first "$first"
  main=$(window_named '^songs\.lzh$')
  [ -n "$main" ] || fail "the main window's caption is not the archive's name"
  # On the desktop: in the task bar (a normal window nobody holds) under the
  # class the menu entry names, with its icon, its smallest size known.
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/org.example.orvella.desktop")
  xprop -id "$main" WM_CLASS | grep -q "\"$wm_class\"\$" || fail "WM_CLASS is not $wm_class: $(xprop -id "$main" WM_CLASS)"
  xprop -id "$main" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL' || fail "not a normal window"
  ! xprop -id "$main" WM_TRANSIENT_FOR | grep -q 'window id' || fail "the main window is held by another window"
  ! xprop -id "$main" _NET_WM_STATE | grep -q 'SKIP_TASKBAR\|SKIP_PAGER' || fail "the main window keeps out of the task bar"
  # The icon comes a moment after the first frame. (Whole into a file: grep
  # -q would end the long listing early.)
  for _ in $(seq 50); do
    xprop -id "$main" _NET_WM_ICON >"$scratch/icon.txt" 2>/dev/null || true
    grep -q 'Icon (16 x 16)' "$scratch/icon.txt" && break
    sleep 0.1
  done
  grep -q 'Icon (16 x 16)' "$scratch/icon.txt" || fail "the window has no 16 x 16 icon 5 s after it showed"
  xprop -id "$main" WM_NORMAL_HINTS | grep -q 'minimum size: 161 by 73' || fail "no minimum size for the window manager"
  echo "1. a normal window of class $wm_class with its icon; the window manager knows its smallest size"
  for member in a.mid b.rcp readme.txt sub/c.mid; do
    [ -f "$work/$member" ] || fail "$member was not unpacked into $work"
  done
  [ "$(mode_of "$work")" = 700 ] || fail "the work folder has mode $(mode_of "$work"), not 700"
  [ "$(mode_of "$home/.cache/orvella")" = 700 ] || fail "$home/.cache/orvella is not mode 700"
  memo=""
  for _ in 1 2 3 4 5 6; do
    xdotool mousemove --window "$main" 16 12 click 1
    sleep 0.3
    memo=$(xdotool search --name "^$work/readme\.txt\$" 2>/dev/null | head -1 || true)
    [ -n "$memo" ] && break
  done
  [ -n "$memo" ] || fail "\"次\" did not reach readme.txt of the work folder"
  # "設定" → GSReset plays GSReset.mid, which only share/orvella holds,
  # through the sound module, which only lib/orvella holds.
  [ -f "$prefix/lib/orvella/orvella-sound.so" ] || fail "the sound module is not in lib/orvella"
  [ ! -e "$prefix/bin/orvella-sound.so" ] || fail "the sound module lies beside the program"
  xdotool mousemove --window "$main" 144 12 click 1
  # The keys go to the menu only once it is open.
  menu=""
  for _ in $(seq 100); do
    menu=$(xdotool search --onlyvisible --classname orvella 2>/dev/null | grep -vx -e "$main" -e "$memo" | head -1 || true)
    [ -n "$menu" ] && break
    sleep 0.1
  done
  [ -n "$menu" ] || fail "\"設定\" opened no menu"
  xdotool key Down Down Down Down Return
  caption=""
  for _ in $(seq 100); do
    caption=$(xdotool getwindowname "$main")
    [ "$caption" = "リセット完了" ] && break
    sleep 0.1
  done
  [ "$caption" = "リセット完了" ] || fail "the GS reset did not complete (caption: $caption)"
  import -window root "$shots/installed.png"
  echo "1. unpacked into $work (mode 700) and listed; the viewer shows $work/readme.txt;"
  echo "   the GS reset played share/orvella/GSReset.mid through lib/orvella/orvella-sound.so"

  # A program of the same user on another display cannot hand over to this
  # one: it runs, and unpacks into a work folder of its own.
  xvfb-run -a -s "-ac -screen 0 800x600x24" bash "$0" --other-display "$scratch" ||
    fail "the program on another display: see above"
  for member in a.mid readme.txt; do
    [ -f "$work/$member" ] || fail "the program on another display emptied $work"
  done

  # The cache folder removed while the program runs: the next archive
  # makes it again, with the modes of the first start.
  rm -rf "$home/.cache/orvella"
  orvella again "$scratch/in/songs.lzh" &
  again=$!
  ends_within "$again" 20
  [ "$status" = 0 ] || fail "handing the archive over again ended with status $status"
  for _ in $(seq 100); do
    [ -f "$work/sub/c.mid" ] && break
    sleep 0.1
  done
  [ -f "$work/a.mid" ] && [ -f "$work/sub/c.mid" ] || fail "with ~/.cache/orvella removed, the archive was not unpacked"
  [ "$(mode_of "$work")" = 700 ] || fail "the work folder made again has mode $(mode_of "$work"), not 700"
  [ "$(mode_of "$home/.cache/orvella")" = 700 ] || fail "$home/.cache/orvella made again is not mode 700"
  echo "1. with ~/.cache/orvella removed while running, the next archive made it again (mode 700) and unpacked"

  # 2. Second starts.
  xdotool windowmove "$main" 300 200
  python3 - "$scratch/in/long.mid" <<'PY'
import struct, sys
# 60 s of one held note: still playing when the signal comes.
track = b"\x00\xc0\x00\x00\x90\x3c\x5a" + b"\x83\xe1\x00\x80\x3c\x00" + b"\x00\xff\x2f\x00"
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" +
                              struct.pack(">I", len(track)) + track)
PY
  orvella second "$scratch/in/long.mid" &
  second=$!
  ends_within "$second" 20
  [ "$status" = 0 ] || fail "the second start ended with status $status"
  [ -n "$(window_named '^long\.mid$')" ] || fail "the first window's caption did not become long.mid"
  # Without files it brings the main window to the front: with the viewer
  # raised over it, it ends up above the viewer.
  stacked_above() { # stacked_above A B: A is above B (xwininfo lists the top one first)
    xwininfo -root -children | awk -v a="$(printf '0x%x' "$1")" -v b="$(printf '0x%x' "$2")" \
      '$1 == a {ia = NR} $1 == b {ib = NR} END {exit !(ia && ib && ia < ib)}'
  }
  xdotool windowraise "$memo"
  sleep 0.3
  stacked_above "$memo" "$main" || fail "the viewer is not above the main window to begin with"
  orvella third &
  third=$!
  ends_within "$third" 20
  [ "$status" = 0 ] || fail "a second start without files ended with status $status"
  kill -0 "$first" 2>/dev/null || fail "the first program ended"
  raised=no
  for _ in $(seq 50); do
    stacked_above "$main" "$memo" && raised=yes && break
    sleep 0.1
  done
  [ "$raised" = yes ] || fail "a second start without files did not bring the main window to the front"
  # A file whose name starts with "-" (relative, so it stays so) after "--".
  cp "$scratch/in/long.mid" "$scratch/in/-reverse.mid"
  (cd "$scratch/in" && orvella dash -- -reverse.mid) &
  dash=$!
  ends_within "$dash" 20
  [ "$status" = 0 ] || fail "a second start with -- -reverse.mid ended with status $status"
  [ -n "$(window_named '^-reverse\.mid$')" ] || fail "the first window's caption did not become -reverse.mid"
  echo "2. a second start handed long.mid over (caption long.mid) and ended with 0, so did one with"
  echo "   -- -reverse.mid (caption -reverse.mid); one without files ended with 0 and brought the main"
  echo "   window to the front"

  # 3. SIGTERM while long.mid plays. The work folder is emptied at the end,
  # as far as it can be: a folder the user may not write keeps what is in
  # it, a file held open by another program goes, a link out is removed as
  # a link and what it leads to stays.
  mkdir -p "$work/locked" "$scratch/outside"
  echo kept >"$work/locked/kept.txt"
  chmod 555 "$work/locked"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$work/locked"
  echo keep >"$scratch/outside/keep.txt"
  ln -s "$scratch/outside" "$work/out"
  exec 9<"$work/readme.txt"
  sleep 1
  kill -TERM "$first"
  ends_within "$first" 10
  exec 9<&-
  [ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
  origin=$(saved_origin)
  [ "$origin" = "300,200" ] || fail "the INI holds the origin '$origin', not 300,200 ($(cat "$home/.config/orvella/orvella.ini" 2>&1))"
  [ "$(mode_of "$home/.config/orvella")" = 700 ] || fail "$home/.config/orvella is not mode 700"
  left=$(cd "$work" && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "./locked ./locked/kept.txt " ] || fail "the work folder holds '$left' after the end"
  [ "$(cat "$scratch/outside/keep.txt")" = keep ] || fail "the end touched a file outside the work folder"
  chmod 755 "$work/locked"
  rm -rf "$work/locked"
  echo "3. SIGTERM while a piece played: status 0, placement 300,200 saved, the work folder emptied"
  echo "   but for a folder the user may not write; a link out and a file held open gone, nothing outside"

  # With an INI that cannot be written: SIGTERM (nobody to answer) ends the
  # program at once, the error on standard error, status 1; after Esc the
  # error box waits for the user, and OK ends it with 0.
  ini="$home/.config/orvella/orvella.ini"
  chmod a-w "$ini" "$home/.config/orvella"
  orvella unwritable &
  unwritable=$!
  pids+=("$unwritable")
  wait_shown unwritable "$unwritable"
  kill -TERM "$unwritable"
  ends_within "$unwritable" 10
  [ "$status" = 1 ] || fail "SIGTERM with an unwritable INI ended the program with status $status"
  grep -qxF "orvella: $ini に書き込めません." "$log/unwritable.log" ||
    fail "SIGTERM with an unwritable INI: the error is not on standard error"
  orvella unwritable-esc &
  esc=$!
  pids+=("$esc")
  wait_shown unwritable-esc "$esc"
  main=$(window_named '^Orvella 1\.33$')
  [ -n "$main" ] || fail "no main window to press Esc in"
  timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$main" || true
  xdotool key --clearmodifiers Escape
  box=""
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name '^orvella$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "Esc with an unwritable INI showed no error box"
  sleep 1
  kill -0 "$esc" 2>/dev/null || fail "Esc with an unwritable INI: the program ended without waiting for the box"
  timeout 5 xdotool windowactivate --sync "$box" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$box" || true
  xdotool key --clearmodifiers Return
  ends_within "$esc" 10
  [ "$status" = 0 ] || fail "OK on the error box after Esc: status $status"
  chmod u+w "$ini" "$home/.config/orvella"
  [ "$(saved_origin)" = "300,200" ] || fail "the unwritable INI changed"
  echo "3. with the INI unwritable: SIGTERM ended the program at once (status 1, the error on standard"
  echo "   error); Esc showed the error box, and OK ended it with 0"

  # 6. Root runs the installed program as any user does: its files go to
  # root's own XDG folders, and nothing is written beside the executable
  # (the prefix is compared as a whole at the end, step 5).
  if [ "$(id -u)" -eq 0 ]; then
    roothome="$scratch/roothome"
    mkdir -p "$roothome"
    chmod 700 "$roothome"
    env -i PATH=/usr/bin:/bin HOME="$roothome" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$scratch/rootrun" \
      QT_QPA_PLATFORM=xcb ORVELLA_STARTUP_PROBE=1 ORVELLA_AUDIO_DRIVER=dummy \
      ORVELLA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 LSAN_OPTIONS="${LSAN_OPTIONS:-}" \
      "$prefix/bin/orvella" "$scratch/in/songs.lzh" >"$log/root.log" 2>&1 &
    root=$!
    pids+=("$root")
    wait_shown root "$root"
    [ -f "$roothome/.cache/orvella/TEST/a.mid" ] || fail "root's archive was not unpacked into $roothome/.cache/orvella/TEST"
    kill -TERM "$root"
    ends_within "$root" 10
    [ "$status" = 0 ] || fail "root's program ended with status $status"
    [ -f "$roothome/.config/orvella/orvella.ini" ] || fail "root's placement is not in $roothome/.config/orvella"
    [ -z "$(ls -A "$roothome/.cache/orvella/TEST")" ] || fail "root's work folder was not emptied at the end"
    echo "6. root: work folder and INI in its own XDG folders, the work folder emptied at the end"
  else
    echo "6. root's run skipped: the test does not run as root"
  fi

  exit 0
fi

if [ "${1:-}" = "--other-display" ]; then
  shift
  scratch="$1"
  setup
  cp "$scratch/in/songs.lzh" "$scratch/in/other.lzh"
  orvella other "$scratch/in/other.lzh" &
  other=$!
  pids+=("$other")
  wait_shown other "$other"
  [ -n "$(window_named '^other\.lzh$')" ] || fail "the program on another display did not take its archive"
  for member in a.mid b.rcp readme.txt sub/c.mid; do
    [ -f "$work-2/$member" ] || fail "$member was not unpacked into $work-2"
  done
  kill -TERM "$other"
  ends_within "$other" 10
  [ "$status" = 0 ] || fail "the program on another display ended with status $status"
  echo "1. a program on another display unpacked into $work-2, not into the running one's $work"
  exit 0
fi

if [ "${1:-}" = "--display-loss" ]; then
  # On an X server of its own, which is killed (xvfb-run then fails to end
  # it, so the result goes to a file).
  shift
  scratch="$1" shots="$2"
  setup
  # 4. Placement restored; the display lost.
  orvella fourth &
  fourth=$!
  pids+=("$fourth")
  wait_shown fourth "$fourth"
  main=$(window_named '^Orvella 1\.33$')
  [ -n "$main" ] || fail "the restarted program shows no main window"
  at=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}')
  [ "$at" = "300,200" ] || fail "the restarted window is at $at, not at the saved 300,200"
  xdotool windowmove "$main" 420 260
  sleep 0.5
  import -window root "$shots/installed-restarted.png"
  display=${DISPLAY#:}
  display=${display%%.*}
  xvfb=$(cat "/tmp/.X$display-lock" | tr -d ' ')
  [ -n "$xvfb" ] || fail "cannot tell the X server's process"
  kill "$xvfb"
  ends_within "$fourth" 10
  origin=$(saved_origin)
  [ "$origin" = "420,260" ] || fail "after the display was lost the INI holds '$origin', not 420,260"
  echo "4. restored at 300,200; moved to 420,260 and the X server killed: 420,260 saved"
  echo ok >"$scratch/display-loss.result"
  exit 0
fi

build="$(realpath "$1")"
fixtures="$(realpath "$2")"
shots="$(realpath -m "$3")"
if ! command -v Xvfb >/dev/null || ! command -v xvfb-run >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/deps.sh installs it)"
  exit 77
fi
for tool in xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/../platform/qt/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
scratch="$(mktemp -d)"
cleanup() {
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" || {
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
}
chmod -R a-w "$scratch/prefix"
# The installed menu entry claims exactly the types of file-types.txt (no
# generic archive, compression or audio type).
want=$(grep -v '^#' "$(dirname "$(realpath "$0")")/file-types.txt" | sort)
claimed=$(sed -n 's/^MimeType=//p' "$scratch/prefix/share/applications/org.example.orvella.desktop" | tr ';' '\n' |
  sed '/^$/d' | sort)
if [ "$claimed" != "$want" ]; then
  printf 'FAIL: the installed menu entry claims\n%s\nand not\n%s\n' "$claimed" "$want"
  exit 1
fi
echo "0. the installed menu entry claims $(tr '\n' ' ' <<<"$claimed")"
(cd "$scratch/prefix" && find . -printf '%p %y %s %m %T@\n' | sort) >"$scratch/before"
mkdir -p "$scratch/home" "$scratch/run" "$scratch/in" "$scratch/logs"
chmod 700 "$scratch/home" "$scratch/run"
chmod 755 "$scratch/in"
if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$scratch/home" "$scratch/run"; fi

# 0. The command line, without a display.
setup
plain() { # plain EXTRA-ENV... -- ARGS...: the installed program without a display; sets status, out, err
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  status=0
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$scratch/run" "${vars[@]}" "${as_user[@]}" \
    "$prefix/bin/orvella" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  out=$(cat "$scratch/out") err=$(cat "$scratch/err")
}
check() { # check WHAT EXPECTED-STATUS EXPECTED-OUT EXPECTED-ERR
  [ "$status" = "$2" ] && [ "$out" = "$3" ] && [ "$err" = "$4" ] && return 0
  echo "FAIL: $1: status $status, standard output:"
  echo "$out"
  echo "standard error:"
  echo "$err"
  exit 1
}
version=$(zcat "$prefix/share/man/man1/orvella.1.gz" | sed -n 's/^\.TH ORVELLA 1 "[^"]*" "Orvella \([^"]*\)".*/\1/p')
[ -n "$version" ] || { echo "FAIL: no version in the manual page's .TH line"; exit 1; }
for help in --help -h; do
  plain -- "$help"
  if [ "$status" != 0 ] || [ -n "$err" ] || [ "$(sed -n 1p "$scratch/out")" != "Usage: orvella [OPTION]... [FILE]..." ]; then
    check "orvella $help (status 0, the usage on standard output)" 0 "Usage: orvella [OPTION]... [FILE]..." ""
  fi
done
# Every option of the usage ("  -h, --help  ...") is in the manual page's OPTIONS.
man=$(zcat "$prefix/share/man/man1/orvella.1.gz" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | sed 's/\\-/-/g')
while read -r options; do
  for option in ${options//,/ }; do
    grep -q -- "^\.B.* $option\b\|^\.B.* \"\?$option\"\?\$" <<<"$man" ||
      { echo "FAIL: the manual page's OPTIONS do not name $option"; exit 1; }
  done
done < <(sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)\?\)  .*/\1/p' "$scratch/out")
plain -- --version
check "orvella --version" 0 "orvella $version" ""
plain -- -x song.mid
check "orvella -x" 2 "" "orvella: unknown option -x
Try 'orvella --help' for more information."
plain -- song.mid
check "orvella without a display" 1 "" "orvella: no display to show the window on (DISPLAY is not set)"
plain DISPLAY=:987 -- song.mid
check "orvella on a display nobody serves" 1 "" "orvella: no display to show the window on (cannot connect to the X display :987)"
echo "0. --help, -h and --version answer without a display (version $version, as the manual page has it);"
echo "   -x is a usage error (2); without a display, or with one nobody serves, one line and status 1"

unset WAYLAND_DISPLAY
status=0
# -ac: the program runs as another user than the one who owns Xvfb's cookie.
xvfb-run -a -s "-ac -screen 0 1024x768x24" bash "$0" --inner "$scratch" "$fixtures" "$shots" || status=$?
[ "$status" -eq 0 ] || exit "$status"
xvfb-run -a -s "-ac -screen 0 1024x768x24" bash "$0" --display-loss "$scratch" "$shots" || true
[ -f "$scratch/display-loss.result" ] || exit 1

(cd "$scratch/prefix" && find . -printf '%p %y %s %m %T@\n' | sort) >"$scratch/after"
if ! diff "$scratch/before" "$scratch/after"; then
  echo "FAIL: the program wrote into its prefix"
  exit 1
fi
echo "5. nothing was written into the prefix"
echo "PASS"
