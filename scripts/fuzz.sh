#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of
# seconds (30 by default), starting from its seed corpus in fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSCORE_RESET_FUZZ=ON \
  -DBUILD_TESTING=OFF -DSCORE_RESET_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null
for target in key_decoder entry_editor setting_parser; do
  found=$(mktemp -d)
  log=$(mktemp)
  if ! build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/${target}-" "$found" "fuzz/corpus/$target" >"$log" 2>&1; then
    cat "$log"
    echo "fuzzing $target found a fault; the input is in build-fuzz/"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "[tried] fuzzing $target: $runs inputs in ${seconds}s, faults: 0"
  rm -rf "$found" "$log"
done
