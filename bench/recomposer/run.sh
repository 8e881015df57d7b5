#!/usr/bin/env bash
# A 64 KiB Recomposer song converted and its first second rendered, against
# the first second of the same song's converted MIDI file, in one process
# (pairs A B A B, medians and their ratio; target at most 1.0).
# Usage: bench/recomposer/run.sh [BUILD_DIR] (default: build). PAIRS sets the
# pairs (default 20), FONT the SoundFont (default: the small TimGM6mb).
# SIDE=song or SIDE=midi opens only that side PAIRS times (for counting one
# side's instructions under callgrind: the difference of two such runs of
# different PAIRS is the cost of the opens alone).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
bench="$build/bench_recomposer"
[ -x "$bench" ] || { echo "build the bench_recomposer target in $build first" >&2; exit 1; }
exec "$bench" "${FONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}" "${PAIRS:-20}" ${SIDE:+"$SIDE"}
