#!/usr/bin/env bash
# The main job of the project on its bundled default input.
set -euo pipefail
build=${1:-build/release}
echo "no main job yet"
