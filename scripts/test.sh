#!/usr/bin/env bash
# Installs what is missing, builds Orvella normally and with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test in both builds, then the
# bounded fuzz runs. Fails when any test fails or when no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== test: $preset"
  ctest --preset "$preset"
done

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz (bounded)"
  bash scripts/fuzz.sh
fi
