#!/usr/bin/env bash
# The desktop's media controls driven by a real D-Bus client: the built
# program on Qt's offscreen platform, on a private session bus
# (dbus-run-session), asked and told by gdbus and dbus-send. It is started
# with two files (the command line's several items become the list), handed
# two more by a second start, and steered through MPRIS: properties, the
# commands, seeking, the volume, the play modes as LoopStatus and Shuffle,
# PropertiesChanged and Seeked,
# calls of the wrong types, a flood of calls, OpenUri and Quit. Last, the
# program without a session bus runs and says nothing about it.
#
#   mpris.sh <orvella binary> <sound module> <GSReset.mid> <songs.lzh>
#
# Exit code 77 (skipped) when dbus-run-session, gdbus or dbus-send is missing.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  shift
  dir="$1"
  cd "$dir"
  name=org.mpris.MediaPlayer2.orvella
  path=/org/mpris/MediaPlayer2
  player=org.mpris.MediaPlayer2.Player
  pid=""
  fail() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$dir/orvella.log" 2>/dev/null || true
    exit 1
  }
  call() { gdbus call --session -d "$name" -o "$path" -m "$@"; }
  get() { call org.freedesktop.DBus.Properties.Get "$1" "$2"; }
  set_() { call org.freedesktop.DBus.Properties.Set "$player" "$1" "$2" >/dev/null; }
  # Waits up to 10 s until property $1 of the player shows the pattern $2.
  until_shows() {
    local value=""
    for _ in $(seq 100); do
      value=$(get "$player" "$1" 2>&1 || true)
      grep -q -- "$2" <<<"$value" && return 0
      sleep 0.1
    done
    fail "$1 is $value, not $2"
  }
  setting() { sed -n "s/^$1=//p" "$dir/orvella.ini" | tr -d '\r'; }
  # Waits up to 10 s until the monitor has written a line that shows the
  # pattern $1: it writes what it receives in its own time, which on a
  # loaded machine may come well after the call that caused it answered.
  monitor_shows() {
    for _ in $(seq 100); do
      grep -q -- "$1" "$dir/monitor.log" && return 0
      sleep 0.1
    done
    return 1
  }

  ./orvella a.mid b.mid >"$dir/orvella.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    call org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it joined the bus"
    sleep 0.1
  done
  gdbus monitor --session -d "$name" >"$dir/monitor.log" 2>&1 &
  monitor=$!
  trap 'kill "$monitor" 2>/dev/null || true' EXIT
  # Listening once it has found the name's owner.
  for _ in $(seq 100); do
    grep -q "is owned by" "$dir/monitor.log" && break
    sleep 0.1
  done
  grep -q "is owned by" "$dir/monitor.log" || fail "gdbus monitor did not start: $(cat "$dir/monitor.log")"

  # The root interface.
  root=$(call org.freedesktop.DBus.Properties.GetAll org.mpris.MediaPlayer2) || fail "no root interface"
  for want in "'Identity': <'Orvella'>" "'DesktopEntry': <'org.example.orvella'>" "'CanQuit': <true>" \
      "'CanRaise': <true>" "'audio/midi'" "'SupportedUriSchemes': <\['file'\]>"; do
    grep -q -- "$want" <<<"$root" || fail "the root interface lacks $want: $root"
  done
  echo "root: $root"

  # The command line's two files are the list; the first plays.
  until_shows Metadata "'xesam:url': <'file://$dir/a.mid'>"
  until_shows PlaybackStatus "'Playing'"
  meta=$(get "$player" Metadata)
  grep -q "'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/Track/" <<<"$meta" || fail "no track id: $meta"
  grep -q "'mpris:length': <int64 20000000>" <<<"$meta" || fail "the length is not 20 s: $meta"
  grep -q "'xesam:title': <'a.mid'>" <<<"$meta" || fail "no title: $meta"
  until_shows CanGoNext true
  echo "started with a.mid b.mid: $meta"

  # A second start hands over two files: they become the list.
  ./orvella c.mid d.mid || fail "the second start ended with $?"
  until_shows Metadata "file://$dir/c.mid"
  call "$player.Next" >/dev/null
  until_shows Metadata "file://$dir/d.mid"
  call "$player.Previous" >/dev/null
  until_shows Metadata "file://$dir/c.mid"
  echo "second start: c.mid d.mid listed, Next and Previous walk them"

  until_shows Position "<int64 [1-9]"  # under way
  call "$player.Pause" >/dev/null
  until_shows PlaybackStatus "'Paused'"
  call "$player.PlayPause" >/dev/null
  until_shows PlaybackStatus "'Playing'"
  call "$player.Pause" >/dev/null
  call "$player.Play" >/dev/null
  until_shows PlaybackStatus "'Playing'"
  call "$player.Stop" >/dev/null
  until_shows PlaybackStatus "'Stopped'"
  until_shows Position "<int64 0>"
  call "$player.Play" >/dev/null
  until_shows PlaybackStatus "'Playing'"
  echo "Pause, PlayPause, Play, Stop"

  # Seeking, paused so that the position stays where it was put.
  call "$player.Pause" >/dev/null
  until_shows CanSeek true
  track=$(get "$player" Metadata | sed -n "s/.*'mpris:trackid': <objectpath '\([^']*\)'>.*/\1/p")
  call "$player.SetPosition" "$track" 5000000 >/dev/null
  until_shows Position "<int64 5000000>"
  call "$player.Seek" 2000000 >/dev/null
  until_shows Position "<int64 7000000>"
  call "$player.SetPosition" /org/mpris/MediaPlayer2/Track/999 1000000 >/dev/null
  call "$player.SetPosition" "$track" 99000000 >/dev/null
  call "$player.Seek" -- -100000000 >/dev/null
  until_shows Position "<int64 0>"
  # The seek to 0 came after the one for another track: once the monitor
  # has written it, it would have written that one too.
  monitor_shows "Seeked (int64 5000000,)" && monitor_shows "Seeked (int64 7000000,)" &&
    monitor_shows "Seeked (int64 0,)" || fail "no Seeked signals: $(grep Seeked "$dir/monitor.log")"
  ! grep -q "Seeked (int64 1000000,)" "$dir/monitor.log" || fail "a seek for another track was taken"
  # Past the end: the next piece.
  call "$player.Seek" 30000000 >/dev/null
  until_shows Metadata "file://$dir/d.mid"
  call "$player.Previous" >/dev/null
  until_shows Metadata "file://$dir/c.mid"
  echo "SetPosition, Seek, Seeked"

  # The volume, kept in the settings; beyond 1 is 1.
  set_ Volume "<0.5>"
  until_shows Volume "<0.5>"
  [ "$(setting Volume)" = 50 ] || fail "Volume=$(setting Volume), not 50"
  set_ Volume "<2.0>"
  until_shows Volume "<1.0>"
  echo "Volume"

  # The play modes: LoopStatus and Shuffle, kept in the settings.
  while read -r property value loop shuffle mode; do
    set_ "$property" "$value"
    until_shows LoopStatus "'$loop'"
    until_shows Shuffle "$shuffle"
    [ "$(setting PlayMode)" = "$mode" ] || fail "$property $value: PlayMode=$(setting PlayMode), not $mode"
  done <<'ROWS'
LoopStatus <'Playlist'> Playlist false RepeatAll
Shuffle <true> Playlist true Shuffle
Shuffle <false> Playlist false RepeatAll
LoopStatus <'Track'> Track false RepeatOne
LoopStatus <'None'> None false Continuous
ROWS
  echo "LoopStatus and Shuffle set the play mode"

  # The clients were told: PropertiesChanged with what changed.
  monitor_shows "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'Metadata'" ||
    fail "no PropertiesChanged told the new piece: $(cat "$dir/monitor.log")"
  monitor_shows "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'LoopStatus': <'Track'>" ||
    fail "no PropertiesChanged told the loop status"
  monitor_shows "PropertiesChanged ('org.mpris.MediaPlayer2.Player', {.*'PlaybackStatus': <'Paused'>" ||
    fail "no PropertiesChanged told the pause"

  # Calls of the wrong types are refused; the state stays as it was.
  before=$(get "$player" Metadata)
  ! dbus-send --session --print-reply --dest="$name" "$path" "$player.Seek" string:far 2>/dev/null ||
    fail "Seek took a string"
  ! dbus-send --session --print-reply --dest="$name" "$path" "$player.Next" int32:3 2>/dev/null ||
    fail "Next took an argument"
  ! call org.freedesktop.DBus.Properties.Set "$player" Volume "<'loud'>" >/dev/null 2>&1 ||
    fail "Volume took a string"
  ! call org.freedesktop.DBus.Properties.Set "$player" Rate "<'fast'>" >/dev/null 2>&1 || fail "Rate took a string"
  set_ LoopStatus "<'Sometimes'>" || true
  until_shows LoopStatus "'None'"
  [ "$(get "$player" Metadata)" = "$before" ] || fail "wrong calls changed the piece"
  echo "wrong types refused"

  # A flood: 300 calls sent without waiting for answers, 50 senders at a
  # time, then the program still answers at once with one state.
  senders=()
  for i in $(seq 300); do
    if [ $((i % 50)) = 0 ]; then
      wait "${senders[@]}"
      senders=()
    fi
    case $((i % 3)) in
      0) dbus-send --session --type=method_call --dest="$name" "$path" "$player.Next" ;;
      1) dbus-send --session --type=method_call --dest="$name" "$path" "$player.PlayPause" ;;
      2) dbus-send --session --type=method_call --dest="$name" "$path" org.freedesktop.DBus.Properties.Set \
           string:"$player" string:LoopStatus variant:string:Track ;;
    esac &
    senders+=($!)
  done
  wait "${senders[@]}"
  sleep 0.5
  all=$(timeout 5 gdbus call --session -d "$name" -o "$path" -m org.freedesktop.DBus.Properties.GetAll "$player") ||
    fail "no answer after the flood"
  grep -q "'xesam:url': <'file://$dir/[cd].mid'>" <<<"$all" || fail "after the flood: $all"
  grep -q "'LoopStatus': <'Track'>" <<<"$all" || fail "after the flood the loop status is not Track: $all"
  kill -0 "$pid" || fail "the program ended in the flood"
  echo "flood: still answering: $all"

  # A second start with a folder and an archive among its items: the
  # folder's piece plays first, the archive is one entry that unpacks when
  # it is reached.
  ./orvella music songs.lzh || fail "the start with a folder and an archive ended with $?"
  until_shows Metadata "file://$dir/music/x.mid"
  call "$player.Next" >/dev/null
  until_shows Metadata "file://$dir/TEST/sub/c.mid"
  until_shows PlaybackStatus "'Playing'"
  echo "second start: a folder and an archive"

  # OpenUri: a file as a drop of it alone.
  call "$player.OpenUri" "file://$dir/b.mid" >/dev/null
  until_shows Metadata "file://$dir/b.mid"
  until_shows PlaybackStatus "'Playing'"

  call org.mpris.MediaPlayer2.Raise >/dev/null
  call org.mpris.MediaPlayer2.Quit >/dev/null
  code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" = 0 ] || fail "Quit ended the program with $code"
  echo "Quit: ended with 0"

  # The list kept at Quit is back at the next start with nothing open: Play
  # plays its selected piece on, so the clients are told they can play.
  ./orvella >"$dir/orvella.log" 2>&1 &
  pid=$!
  until_shows CanGoNext true
  until_shows PlaybackStatus "'Stopped'"
  until_shows CanPlay true
  call "$player.Play" >/dev/null
  until_shows PlaybackStatus "'Playing'"
  until_shows Metadata "'xesam:url': <'file://"
  call org.mpris.MediaPlayer2.Quit >/dev/null
  code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" = 0 ] || fail "Quit after the kept list ended the program with $code"
  echo "kept list: CanPlay, and Play plays it"

  # No session bus (none named, or one named that is not there): the program
  # runs and says nothing about it.
  for address in "" "unix:path=$dir/no-such-bus"; do
    (
      if [ -z "$address" ]; then unset DBUS_SESSION_BUS_ADDRESS; else export DBUS_SESSION_BUS_ADDRESS="$address"; fi
      export XDG_RUNTIME_DIR="$dir/nobus"
      mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
      # Ended once its window is up: by then it has tried the bus, and it
      # ends on SIGTERM as it always does. (Before that a SIGTERM is not yet
      # the program's to handle, and a loaded machine may take seconds.)
      ORVELLA_STARTUP_PROBE=1 ./orvella a.mid >"$dir/nobus.log" 2>&1 &
      p=$!
      for _ in $(seq 600); do
        grep -q '^orvella-startup-probe shown' "$dir/nobus.log" && break
        kill -0 "$p" 2>/dev/null || break
        sleep 0.1
      done
      grep -q '^orvella-startup-probe shown' "$dir/nobus.log" || { kill -9 "$p" 2>/dev/null; exit 1; }
      kill -TERM "$p"
      wait "$p"
    ) || fail "without a session bus ($address) the program did not run and end: $(cat "$dir/nobus.log")"
    ! grep -i -q "d-bus\|dbus" "$dir/nobus.log" || fail "without a session bus it said: $(cat "$dir/nobus.log")"
  done
  echo "no session bus: ran silently"
  echo PASS
  exit 0
fi

for tool in dbus-run-session gdbus dbus-send; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The program in a folder of its own, with what it plays with.
cp "$1" "$work/orvella"
ln -s "$(realpath "$2")" "$work/$(basename "$2")"
# The archiver libraries built beside the sound module (the LZH one unpacks).
for library in "$(dirname "$(realpath "$2")")"/*.DLL; do ln -s "$library" "$work/"; done
cp "$3" "$work/"
cp "$4" "$work/songs.lzh"
python3 - "$work" <<'PY'
import struct, sys
# Pieces of 20 s: one held note.
for name in "abcd":
    track = bytes([0, 0xC0, 0, 0, 0x90, 60, 90]) + bytes([0x81, 0x96, 0x00, 0x80, 60, 0]) + bytes([0, 0xFF, 0x2F, 0])
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track
    open(f"{sys.argv[1]}/{name}.mid", "wb").write(data)
import os
os.makedirs(f"{sys.argv[1]}/music")
os.link(f"{sys.argv[1]}/a.mid", f"{sys.argv[1]}/music/x.mid")
PY
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- bash "$0" --inner "$work"
