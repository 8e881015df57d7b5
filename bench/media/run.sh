#!/usr/bin/env bash
# Compares Orvella's playback with the fluidsynth program, in pairs (ours,
# fluidsynth, ours, fluidsynth, ...) in one run; prints the load average
# before and after each part, every pair, and the minimum and median of the
# pairwise ratios (ours / fluidsynth).
#  render    CPU time (user + system) to render one long General MIDI piece
#            into a WAV file with the same SoundFont, as fast as it can:
#            bench_media render (the engine's render path) vs fluidsynth -F.
#            Both render the same number of frames: fluidsynth's, which goes
#            on past the last event (ours then renders the synth's sound on
#            past the piece's end instead of cutting it). Target: at most 1.1.
#  memory    peak memory (maximum resident set) of the engine alone holding
#            the default SoundFont and playing a short piece on SDL's dummy
#            output (bench_media hold) vs fluidsynth -F of the same piece.
#            Target: at most 1.2.
#  playback  the real program playing a piece in real time: orvella, given
#            the piece on its command line, on a private Xvfb with SDL's
#            dummy audio driver, against "fluidsynth -a sdl2" on the same
#            driver, both with the same SoundFont. The piece ends, as most
#            do, with a few seconds of silence after its last notes. Compared: the CPU time of
#            the whole run (start-up, SoundFont, the piece to its end) for
#            each second of sound, and the peak memory. fluidsynth ends with
#            its piece; orvella stays open, so its run ends where its CPU use
#            stops (two half-second samples with at most one clock tick each)
#            and it is then ended. The two do not give out the same length of
#            sound for a piece: fluidsynth goes on for seconds past the last
#            event, orvella ends when the last voice has died away (at most 3
#            s after it); each side's length is what it renders of the piece
#            offline (fluidsynth -F; bench_media render). Per second of
#            sound, fluidsynth's longer quiet end lowers its figure: the
#            ratio errs against orvella. The dummy driver paces neither in
#            exact real time (it sleeps whole milliseconds between buffers):
#            the wall times to the end are shown. Targets: CPU at most 1.1
#            (goal 1.0), memory at most 1.2.
#
#  piece     a piece's memory against its file's size: files of the densest
#            events (2-byte program changes, 3-byte notes in one track and
#            over 16) of 8, 16 and 32 MiB, each opened as the player opens it
#            (bench_media piece): the peak memory it adds, per byte of the
#            file and per event. Target: at most 4 times the file.
#  first     files of 1, 3 and 10 million note events from the start of the
#            process to the first non-zero sample, and the peak memory then:
#            bench_media first against fluidsynth -F playing into a pipe
#            (first_sound.py times both).
#
# Usage: bench/media/run.sh [BUILD_DIR (default: build)] [render|memory|playback|piece|first|all (default: all)]
#   PAIRS         pairs of each part (default 5)
#   SECONDS_LONG  the rendered piece's length (default 300)
#   RENDER_FONT   the font of the render part (default: the small TimGM6mb, as
#                 in the tests)
#   PLAY_SECONDS  the played piece's length (default 120) and PLAY_REST its
#                 silence before the end (default 5)
#   PLAY_FONT     the font of the memory and playback parts (default:
#                 default-GM.sf2, FluidR3 on Debian)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/pairs.sh"

# One run of the program playing a piece, on the X server of xvfb-run.
# Prints "wall_ms cpu_ms peak_kB".
if [ "${1:-}" = "--program" ]; then
  orvella=$2 piece=$3 seconds=$4 font=$5 home=$6
  tck=$(getconf CLK_TCK)
  ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
  t0=$(date +%s%N)
  HOME=$home XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=xcb ORVELLA_AUDIO_DRIVER=dummy ORVELLA_SOUNDFONT=$font \
    "$orvella" "$piece" >"$home/orvella.log" 2>&1 &
  pid=$!
  sleep "$seconds"
  prev=$(ticks "$pid") idle=0 waited=0
  while ((idle < 2)); do
    sleep 0.5
    now=$(ticks "$pid")
    if ((now - prev <= 1)); then idle=$((idle + 1)); else idle=0; fi
    prev=$now waited=$((waited + 1))
    ((waited < 4 * seconds)) || { echo "orvella did not end its piece" >&2; kill "$pid"; exit 1; }
  done
  t1=$(date +%s%N)
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  # The two idle samples are not part of the piece.
  echo "$(((t1 - t0) / 1000000 - 1000)) $((prev * 1000 / tck)) $peak"
  exit 0
fi

build=$(cd "${1:-build}" && pwd)
what=${2:-all}
pairs=${PAIRS:-5}
seconds=${SECONDS_LONG:-300}
play_seconds=${PLAY_SECONDS:-120}
play_rest=${PLAY_REST:-5}
bench="$build/bench_media"
[ -x "$bench" ] || { echo "build the bench_media target in $build first" >&2; exit 1; }
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed" >&2; exit 1; }
render_font=${RENDER_FONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
play_font=$(readlink -f "${PLAY_FONT:-/usr/share/sounds/sf2/default-GM.sf2}" 2>/dev/null || true)
[ -f "$play_font" ] || play_font=$render_font

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command under GNU time; prints "wall_ms cpu_ms peak_kB".
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$work/time"
}
frames_of() { python3 -c "import wave,sys; print(wave.open(sys.argv[1]).getnframes())" "$1"; }

render_part() {
  "$bench" fixture "$work/long.mid" "$seconds"
  echo "== render: a $seconds s piece, font $render_font"
  # fluidsynth's length, which ours then renders too (also a warm-up of both).
  measure fluidsynth -ni -q -F "$work/fs.wav" "$render_font" "$work/long.mid" >/dev/null
  local frames
  frames=$(frames_of "$work/fs.wav")
  measure "$bench" render "$render_font" "$work/long.mid" "$work/ours.wav" "$frames" >/dev/null
  echo "both render $frames frames ($(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 44100 }') s);" \
       "$(cat "$work/out")"
  load_average before
  local ours=() theirs=() a b
  for ((i = 0; i < pairs; i++)); do
    read -r _ a _ < <(measure "$bench" render "$render_font" "$work/long.mid" "$work/ours.wav" "$frames")
    read -r _ b _ < <(measure fluidsynth -ni -q -F "$work/fs.wav" "$render_font" "$work/long.mid")
    ours+=("$a") theirs+=("$b")
  done
  load_average after
  [ "$(frames_of "$work/ours.wav")" = "$(frames_of "$work/fs.wav")" ] || { echo "the lengths differ" >&2; exit 1; }
  print_pairs "render CPU" engine "fluidsynth -F" ms "${ours[*]}" "${theirs[*]}"
  echo "(target: ratio <= 1.1)"
}

memory_part() {
  "$bench" fixture "$work/short.mid" 3
  echo "== memory of the engine alone: a 3 s piece, font $play_font"
  load_average before
  local ours=() theirs=() a b
  for ((i = 0; i < pairs; i++)); do
    read -r _ _ a < <(SDL_AUDIODRIVER=dummy measure "$bench" hold "$play_font" "$work/short.mid")
    read -r _ _ b < <(measure fluidsynth -ni -q -F "$work/fs_short.wav" "$play_font" "$work/short.mid")
    ours+=("$a") theirs+=("$b")
  done
  load_average after
  print_pairs "peak memory" engine "fluidsynth -F" kB "${ours[*]}" "${theirs[*]}"
  echo "(target: ratio <= 1.2)"
}

playback_part() {
  command -v xvfb-run >/dev/null || { echo "needs xvfb-run" >&2; exit 1; }
  cmake --build "$build" --target orvella >/dev/null
  "$bench" fixture "$work/play.mid" "$play_seconds" "$play_rest"
  mkdir -p "$work/home/run" && chmod 700 "$work/home/run"
  echo "== playback: a piece of $play_seconds s and $play_rest s of silence in real time on SDL's dummy driver, font $play_font"
  measure fluidsynth -ni -q -F "$work/fs.wav" "$play_font" "$work/play.mid" >/dev/null
  local fs_frames ours_frames
  fs_frames=$(frames_of "$work/fs.wav")
  measure "$bench" render "$play_font" "$work/play.mid" "$work/ours.wav" >/dev/null
  ours_frames=$(frames_of "$work/ours.wav")
  echo "sound of the piece: orvella $ours_frames frames, fluidsynth $fs_frames frames"
  # One X server for all of orvella's runs; each run is a fresh program.
  cat >"$work/runs.sh" <<EOF
for ((i = 0; i < $pairs; i++)); do
  bash "$root/bench/media/run.sh" --program "$build/orvella" "$work/play.mid" "$((play_seconds + play_rest))" "$play_font" "$work/home" \
    >>"$work/ours" || exit 1
  touch "$work/ours.\$i"
  while [ ! -e "$work/theirs.\$i" ]; do sleep 0.1; done
done
EOF
  load_average before
  unset WAYLAND_DISPLAY
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/runs.sh" &
  local runner=$! ours=() theirs=() wall=() cpu=() peak=() fwall=() fcpu=() fpeak=()
  : >"$work/theirs"
  for ((i = 0; i < pairs; i++)); do
    while [ ! -e "$work/ours.$i" ]; do
      kill -0 "$runner" 2>/dev/null || { echo "the program's runs failed" >&2; cat "$work/home/orvella.log" >&2; exit 1; }
      sleep 0.1
    done
    SDL_AUDIODRIVER=dummy measure fluidsynth -ni -q -a sdl2 "$play_font" "$work/play.mid" >>"$work/theirs"
    touch "$work/theirs.$i"
  done
  wait "$runner"
  load_average after
  while read -r w c p; do wall+=("$w") cpu+=("$c") peak+=("$p"); done <"$work/ours"
  while read -r w c p; do fwall+=("$w") fcpu+=("$c") fpeak+=("$p"); done <"$work/theirs"
  echo "time to the end of the piece: orvella ${wall[*]} ms; fluidsynth -a sdl2 ${fwall[*]} ms"
  print_pairs "playback CPU for the whole piece" orvella "fluidsynth -a sdl2" ms "${cpu[*]}" "${fcpu[*]}"
  local per=() fper=() c
  for c in "${cpu[@]}"; do per+=("$(awk -v c="$c" -v f="$ours_frames" 'BEGIN { printf "%.2f", c * 44100 / f }')"); done
  for c in "${fcpu[@]}"; do fper+=("$(awk -v c="$c" -v f="$fs_frames" 'BEGIN { printf "%.2f", c * 44100 / f }')"); done
  print_pairs "playback CPU per second of sound" orvella "fluidsynth -a sdl2" ms/s "${per[*]}" "${fper[*]}"
  echo "(target: ratio <= 1.1, goal 1.0)"
  print_pairs "playback peak memory" orvella "fluidsynth -a sdl2" kB "${peak[*]}" "${fpeak[*]}"
  echo "(target: ratio <= 1.2)"
}

# A piece's memory against its file's size: files of the densest events at
# three sizes, each opened as the player opens it in a fresh process.
piece_part() {
  echo "== a piece's memory against its file: 2-byte program changes, 3-byte notes in one track and over 16"
  load_average before
  local kind mib bytes events peak held
  for kind in program notes notes16; do
    for mib in 8 16 32; do
      "$bench" dense "$kind" $((mib * 1048576 - 4096)) "$work/dense.mid"
      read -r bytes events peak held < <("$bench" piece "$work/dense.mid")
      awk -v k="$kind" -v b="$bytes" -v e="$events" -v p="$peak" -v h="$held" 'BEGIN {
        printf "  %-8s %9d bytes %9d events: peak +%7d kB = %.2f x the file (%.2f bytes an event), held %7d kB (%.2f bytes an event)\n",
               k, b, e, p, p * 1024 / b, p * 1024 / e, h, h * 1024 / e }'
    done
  done
  load_average after
  echo "(target: peak <= 4 x the file)"
}

# A file of many events to its first sound, against fluidsynth playing the
# same file into a pipe: time from the start of the process to the first
# non-zero sample, and the peak memory then (pairs at 1, 3 and 10 million
# 3-byte note events).
first_part() {
  echo "== first sound of a file of many events, font $render_font"
  load_average before
  local n ours=() theirs=() ourskb=() theirskb=() a b ka kb
  for n in 1 3 10; do
    "$bench" dense notes $((n * 3000000)) "$work/many.mid"
    ours=() theirs=() ourskb=() theirskb=()
    for ((i = 0; i < pairs; i++)); do
      read -r a ka < <(python3 "$root/bench/media/first_sound.py" "$work/fifo" "$bench" first "$render_font" "$work/many.mid" "$work/fifo")
      read -r b kb < <(python3 "$root/bench/media/first_sound.py" "$work/fifo" fluidsynth -ni -q -F "$work/fifo" -T raw -O s16 "$render_font" "$work/many.mid")
      ours+=("$a") theirs+=("$b") ourskb+=("$ka") theirskb+=("$kb")
    done
    print_pairs "$n million events, to the first sound" engine fluidsynth ms "${ours[*]}" "${theirs[*]}"
    awk -v n="$n" -v t="${ours[*]}" 'BEGIN { split(t, v, " "); printf "  (ours: %.1f ns an event in pair 1, start-up and font included)\n", v[1] * 1e6 / (n * 1e6) }'
    print_pairs "$n million events, peak memory at the first sound" engine fluidsynth kB "${ourskb[*]}" "${theirskb[*]}"
  done
  load_average after
}

case $what in
  render) render_part ;;
  memory) memory_part ;;
  playback) playback_part ;;
  piece) piece_part ;;
  first) first_part ;;
  all) render_part; memory_part; playback_part; piece_part; first_part ;;
  *) echo "usage: $0 [BUILD_DIR] [render|memory|playback|piece|first|all]" >&2; exit 2 ;;
esac
