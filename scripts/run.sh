#!/usr/bin/env bash
# Installs what building and running Orvella need when it is missing (not
# the test tools: scripts/test.sh installs those), builds the program, its
# libraries and tools into build-run/ (no tests, no benchmarks) at a low
# priority on half the processors, so that the desktop stays usable, and
# starts build-run/orvella with the arguments given.
#   JOBS=n  build jobs (default: half the processors, at least 1)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
processors=$(nproc)
jobs=${JOBS:-$((processors > 1 ? processors / 2 : 1))}
cmake --preset run >/dev/null
nice -n 10 cmake --build --preset run -j "$jobs"
exec ./build-run/orvella "$@"
