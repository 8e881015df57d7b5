#!/usr/bin/env bash
# The soak of the drop path (soak.cpp): 1,000 mixed drops into one program.
#   bench/soak/run.sh BUILD_FOLDER [DROPS] [SEED]
# Drops every archive format of the fixtures (LZH, ZIP, CAB, ARJ, RAR, TAR,
# TGZ, TAZ, BZ2, GZ, Z), damaged ones among them, MIDI, Recomposer and WAV
# files (one cut short, one of junk), a folder of songs and a text. Prints
# the load average before and after, each kind's outcome, a line every 100
# drops (resident memory, descriptors, threads) and every failed drop.
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD_FOLDER [DROPS] [SEED]}")
drops=${2:-1000}
seed=${3:-1}
here=$(dirname "$(realpath "$0")")
fixtures="$here/../../tests/fixtures"
[ -x "$build/bench_soak" ] || { echo "build bench_soak first (cmake --build $build --target bench_soak)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
add() { cp "$1" "$work/$2"; files+=("$work/$2"); }
add "$fixtures/playlist/songs.lzh" songs.lzh
add "$fixtures/playlist/kinds.lzh" kinds.lzh
add "$fixtures/playlist/nested.lzh" nested.lzh
add "$fixtures/playlist/nothing.lzh" nothing.lzh
add "$fixtures/playlist/rcponly.lzh" rcponly.lzh
add "$fixtures/lzh/lh7.lzh" lh7.lzh
add "$fixtures/playlist/songs.zip" songs.zip
add "$fixtures/playlist/texts.zip" texts.zip
add "$fixtures/cab/mszip.cab" mszip.cab
add "$fixtures/arj/songs.arj" songs.arj
add "$fixtures/playlist/songs.rar" songs.rar
add "$fixtures/rar/rar5_compressed.rar" rar5.rar
add "$fixtures/tar/plain.tar" plain.tar
add "$fixtures/playlist/songs.tgz" songs.tgz
add "$fixtures/tar/plain.taz" plain.taz
add "$fixtures/tar/plain.tar.bz2" plain.tar.bz2
add "$fixtures/tar/song.mid.gz" song.mid.gz
add "$fixtures/tar/long.mid.Z" long.mid.Z
# Damaged ones.
add "$fixtures/lzh/truncated-data.lzh" truncated-data.lzh
add "$fixtures/lzh/truncated-header.lzh" truncated-header.lzh
add "$fixtures/zip/truncated.zip" truncated.zip
add "$fixtures/zip/notzip.zip" notzip.zip
add "$fixtures/cab/truncated.cab" truncated.cab
add "$fixtures/arj/truncated.arj" truncated.arj
add "$fixtures/rar/rar5-cut-10.rar" rar5-cut.rar
add "$fixtures/tar/truncated.tgz" truncated.tgz
add "$fixtures/tar/bad-crc.mid.gz" bad-crc.mid.gz
# Pieces, a folder and a text.
add "$build/GSReset.mid" song.mid
head -c 40 "$build/GSReset.mid" >"$work/cut.mid" && files+=("$work/cut.mid")
head -c 3000 /dev/urandom >"$work/junk.mid" && files+=("$work/junk.mid")
add "$here/../../tests/fuzz/recomposer/same_measure.g36" song.g36
python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 20))) for i in range(4410)))
PY
files+=("$work/tone.wav")
mkdir "$work/folder"
for i in 1 2 3; do cp "$build/GSReset.mid" "$work/folder/song$i.mid"; done
files+=("$work/folder")
printf 'readme\n' >"$work/readme.txt" && files+=("$work/readme.txt")

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
ORVELLA_AUDIO_DRIVER=dummy "$build/bench_soak" "$drops" "$seed" "${files[@]}" || status=$?
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
