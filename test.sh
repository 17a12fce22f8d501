#!/usr/bin/env bash
# Builds the test configuration under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# The glTF tests run the official validator (npm); without npm they skip.
scripts/gltf-validator.sh build/test/npm || true
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNVX_SANITIZE=ON \
  -DNVX_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
