#!/usr/bin/env bash
# Timing accuracy of MIDI port output (see bench_port.cpp): a long piece
# played to a JACK port of a private server, each message's arrival against
# its time in the file. Usage: bench/port/run.sh [BUILD_DIR] (default build);
# SECONDS_LONG sets the piece's length (default 120).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/pairs.sh
build=${1:-build}
[ -x "$build/bench_port" ] || { echo "build the bench_port target in $build first" >&2; exit 1; }
command -v jackd >/dev/null || { echo "jackd is not installed (Debian jackd2)" >&2; exit 1; }
load_average before
"$build/bench_port" "${SECONDS_LONG:-120}"
load_average after
