#!/usr/bin/env bash
# Whole-process speed of `fbxtool validate` (which decodes every value) against
# `cat FILE > /dev/null` on the same ~100 MB file, binary and ASCII. The two
# commands run in turn, several rounds; the ratio is cat's time over
# validate's (1.0 would be cat speed), from the medians of user+system time
# and of wall time.
#   bench/validate_vs_cat.sh [BUILD_DIR] [ROUNDS] [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
rounds=${2:-7}
mb=${3:-100}
if [ ! -x "$build/tools/fbxtool" ] || [ ! -x "$build/bench/make_sample_fbx" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNVX_TESTS=OFF -DNVX_BENCH=ON >/dev/null
  cmake --build "$build" --target fbxtool make_sample_fbx
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Prints "cpu wall" seconds (user + system, elapsed) of one run of the command.
timed() {
  local TIMEFORMAT='%3U %3S %3R' t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1) || true
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' <<<"$t"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for kind in binary ascii; do
  file="$dir/sample_$kind.fbx"
  "$build/bench/make_sample_fbx" "$file" "$kind" "$mb"
  "$build/tools/fbxtool" validate "$file" >/dev/null || { echo "validate failed on $file"; exit 1; }
  cat "$file" >/dev/null  # in the page cache for both
  : >"$dir/v" && : >"$dir/c"
  for _ in $(seq "$rounds"); do
    timed "$build/tools/fbxtool" validate "$file" >>"$dir/v"
    timed sh -c "exec cat '$file' >/dev/null" >>"$dir/c"
  done
  vc=$(cut -d' ' -f1 "$dir/v" | median) vw=$(cut -d' ' -f2 "$dir/v" | median)
  cc=$(cut -d' ' -f1 "$dir/c" | median) cw=$(cut -d' ' -f2 "$dir/c" | median)
  size=$(stat -c %s "$file")
  awk -v k="$kind" -v s="$size" -v vc="$vc" -v vw="$vw" -v cc="$cc" -v cw="$cw" 'BEGIN {
    printf "%-6s %5.1f MB  validate cpu %.3f s wall %.3f s | cat cpu %.3f s wall %.3f s | ", k, s / 1e6, vc, vw, cc, cw
    printf "vs_cat cpu %s wall %s\n", (vc > 0 ? sprintf("%.3f (1/%.1f)", cc / vc, vc / cc) : "n/a"), (vw > 0 ? sprintf("%.3f (1/%.1f)", cw / vw, vw / cw) : "n/a")
  }'
done
