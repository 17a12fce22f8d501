#!/usr/bin/env bash
# Installs the official glTF validator (npm package gltf-validator) under
# PREFIX/node_modules when it is missing. Exit code 0 when it is there
# afterwards, 77 when node or npm is missing or the registry cannot be
# reached (the tests that need it then skip, saying so).
#
# Usage: scripts/gltf-validator.sh PREFIX
set -uo pipefail
prefix=${1:?usage: gltf-validator.sh PREFIX}
[ -f "$prefix/node_modules/gltf-validator/index.js" ] && exit 0
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "gltf-validator: node and npm are needed to install it" >&2
  exit 77
fi
mkdir -p "$prefix"
if ! npm install --prefix "$prefix" --no-audit --no-fund gltf-validator >"$prefix/install.log" 2>&1; then
  echo "gltf-validator: npm could not install it (see $prefix/install.log)" >&2
  exit 77
fi
[ -f "$prefix/node_modules/gltf-validator/index.js" ] || exit 77
