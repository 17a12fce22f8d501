#!/usr/bin/env bash
# Builds the Release configuration and runs the main job on the bundled input.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNVX_TESTS=OFF >/dev/null
cmake --build build/release
exec scripts/main-job.sh build/release
