#!/usr/bin/env bash
# One program per user and display, on the real program under a private
# Xvfb display: the cases a later start meets besides an ordinary hand-over.
#   1. a start just after the running program got SIGTERM becomes the
#      program itself and plays its file (three times, 0 to 5 ms after);
#   2. 1,200 idle connections to the socket: a start still hands its file
#      over, and SIGTERM still ends the program;
#   3. a folder lying at the socket's place: the program listens elsewhere
#      and a start hands over at once;
#   4. SIGTERM during the unpack of an archive of 60,000 members ends the
#      unpack at its next member: the work folder holds only part of them.
#
#   instance.sh <orvella binary> [CASE...]   (the numbers above; all by default)
#
# Exit code 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  program="$2" work="$3" cases="${4:-1 2 3 4}"
  want() { [[ " $cases " == *" $1 "* ]]; }
  export XDG_RUNTIME_DIR="$work/run" ORVELLA_AUDIO_DRIVER=dummy ORVELLA_STARTUP_PROBE=1 QT_QPA_PLATFORM=xcb
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  ulimit -Sn 1024  # a desktop session's usual limit of descriptors
  key="${DISPLAY%.*}"
  pids=()
  fail() {
    echo "FAIL: $*"
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    for f in "$work"/*.log; do echo "--- $f:"; head -c 2000 "$f"; echo; done
    exit 1
  }
  start() { # start NAME [FILE...]: in the background, its pid in $started
    local name="$1"
    shift
    "$program" "$@" >"$work/$name.log" 2>&1 &
    started=$!
    pids+=("$started")
  }
  shown() { # shown NAME: waits up to 20 s for the window of that start
    for _ in $(seq 200); do
      grep -q '^orvella-startup-probe shown' "$work/$1.log" && return 0
      sleep 0.1
    done
    return 1
  }
  captioned() { # captioned TEXT: a window of that caption within 10 s
    timeout 10 xdotool search --sync --limit 1 --name "$1" >/dev/null 2>&1
  }
  ends_within() { # ends_within PID SECONDS: its exit status in $status
    for _ in $(seq $((10 * $2))); do
      if ! kill -0 "$1" 2>/dev/null; then
        status=0
        wait "$1" || status=$?
        return 0
      fi
      sleep 0.1
    done
    return 1
  }
  socket() { sed -n 's/^listening //p' "$XDG_RUNTIME_DIR/orvella-$key.lock" 2>/dev/null || true; }

  want 1 && for i in 1 2 3; do
    cp "$work/song.mid" "$work/late$i.mid"
    start first$i
    first=$started
    shown first$i || fail "round $i: the first program showed no window"
    kill -TERM "$first"
    sleep "0.00$((i * 2))"
    start late$i "$work/late$i.mid"
    late=$started
    ends_within "$first" 10 || fail "round $i: SIGTERM did not end the first program"
    ! ends_within "$late" 3 || fail "round $i: the start after SIGTERM ended (status $status) instead of playing"
    captioned "late$i\\.mid" || fail "round $i: no window shows late$i.mid"
    kill -TERM "$late"
    ends_within "$late" 10 && [ "$status" = 0 ] || fail "round $i: the second program did not end with 0"
  done
  want 1 && echo "1. three starts 2, 4 and 6 ms after SIGTERM each became the program and played their file"

  if want 2; then
  start idle
  program_pid=$started
  shown idle || fail "the program showed no window"
  path=$(socket)
  [ -n "$path" ] || path="$XDG_RUNTIME_DIR/orvella-$key.socket"
  python3 - "$path" >"$work/idler.out" <<'PY' &
import os, socket, sys, time, resource
resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
held = []
for _ in range(1200):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(sys.argv[1])
    except (BlockingIOError, OSError):
        pass
    held.append(s)
print("connected", flush=True)
parent = os.getppid()
while os.getppid() == parent:  # until the test ends it, or ends itself
    time.sleep(0.5)
PY
  idler=$!
  pids+=("$idler")
  # The start comes behind all of them.
  for _ in $(seq 600); do
    grep -q '^connected' "$work/idler.out" 2>/dev/null && break
    kill -0 "$idler" 2>/dev/null || fail "the idle connections were not made"
    sleep 0.1
  done
  grep -q '^connected' "$work/idler.out" || fail "the idle connections were not made within 60 s"
  echo "   the program holds $(ls /proc/$program_pid/fd | wc -l) descriptors (limit $(ulimit -Sn))"
  start handed "$work/song.mid"
  # It gives up by itself after 30 s without an answer.
  ends_within "$started" 40 || fail "the start behind 1,200 idle connections did not end"
  [ "$status" = 0 ] || fail "the start behind 1,200 idle connections ended with $status"
  captioned "song\\.mid" || fail "the program did not take the file"
  kill -TERM "$program_pid"
  ends_within "$program_pid" 10 || fail "SIGTERM was not acted on with the idle connections open"
  kill "$idler" 2>/dev/null || true
  echo "2. behind 1,200 idle connections a start handed its file over, and SIGTERM ended the program"
  fi

  if want 3; then
  rm -f "$XDG_RUNTIME_DIR"/orvella-*
  mkdir "$XDG_RUNTIME_DIR/orvella-$key.socket"
  start planted
  program_pid=$started
  shown planted || fail "the program showed no window with a folder at the socket's place"
  cp "$work/song.mid" "$work/planted.mid"
  start planted-start "$work/planted.mid"
  ends_within "$started" 5 || fail "the start did not end within 5 s with a folder at the socket's place"
  [ "$status" = 0 ] || fail "the start ended with $status with a folder at the socket's place"
  captioned "planted\\.mid" || fail "the program did not take the file"
  kill -TERM "$program_pid"
  ends_within "$program_pid" 10 || fail "the program did not end"
  [ -d "$XDG_RUNTIME_DIR/orvella-$key.socket" ] || fail "the folder at the socket's place was touched"
  echo "3. with a folder at the socket's place a start handed its file over at once"
  fi

  if want 4; then
  rm -rf "$XDG_RUNTIME_DIR"/orvella-* "$work/TEST"
  python3 - "$work/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(60000):
        z.writestr(f"d{i // 1000}/s{i}.txt", b"x")
PY
  start unpacking "$work/many.zip"
  program_pid=$started
  begun=""
  for _ in $(seq 1200); do
    [ "$(find "$work/TEST" -type f 2>/dev/null | head -200 | wc -l)" -ge 200 ] && begun=1 && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the unpack was under way"
    sleep 0.05
  done
  [ -n "$begun" ] || fail "the unpack had not made 200 files within a minute"
  kill -TERM "$program_pid"
  ends_within "$program_pid" 60 || fail "SIGTERM during the unpack did not end the program"
  unpacked=$(find "$work/TEST" -type f | wc -l)
  [ "$unpacked" -lt 59000 ] || fail "the unpack ran on to its end after SIGTERM ($unpacked of 60000 members)"
  echo "4. SIGTERM during the unpack of 60,000 members ended it at $unpacked (status $status)"
  fi
  exit 0
fi

program="$1"
shift
command -v xvfb-run >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "FAIL: xdotool is not installed (scripts/deps.sh installs it)"; exit 1; }
here=$(dirname "$(realpath "$0")")
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset WAYLAND_DISPLAY
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build=$(dirname "$(realpath "$program")")
cp "$program" "$work/orvella"
cp "$build"/*.DLL "$build"/*.dll "$build/orvella-sound.so" "$build/GSReset.mid" "$work/" 2>/dev/null || true
cp "$build/GSReset.mid" "$work/song.mid"  # a short MIDI file
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inner "$work/orvella" "$work" "$*"
