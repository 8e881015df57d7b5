#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset "fuzz") and gives each a
# bounded run. A target named fuzz_NAME starts from the seed files in
# tests/fuzz/NAME/ when that folder exists. Fails when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz >/dev/null
mapfile -t fuzz_targets < <(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#fuzz_targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "${fuzz_targets[@]}"

shopt -s nullglob
targets=(build-fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=${target#build-fuzz/fuzz_}
  corpus=$(mktemp -d)
  seeds=()
  [ -d "tests/fuzz/$name" ] && seeds=("tests/fuzz/$name")
  echo "-- $target: ${seconds}s"
  (cd build-fuzz && "./fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -artifact_prefix="$PWD/" "$corpus" "${seeds[@]/#/../}" 2>&1 | tail -n 3)
  rm -rf "$corpus"
done
