#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (or the ones named).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNVX_TESTS=OFF -DNVX_BENCH=ON >/dev/null
cmake --build build/bench
for b in build/bench/bench/*_bench; do
  name=$(basename "$b")
  if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then
    echo "== $name"
    "$b"
  fi
done
