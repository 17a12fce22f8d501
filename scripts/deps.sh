#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Only root can install; anyone else gets the list of what is missing.
set -euo pipefail
# dpkg-dev and file: the Debian package (dpkg-shlibdeps finds its dependencies);
# groff-base: the man pages are checked for warnings.
# libxml2-dev: the COLLADA reader parses XML through it; assimp-utils: tests
# check the OBJ, 3DS, DXF and COLLADA files we write with an independent reader.
# libtinygltf-dev: the glTF writer builds and serialises its files through it.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev libtiff-dev libtiff-tools zlib1g-dev libsodium-dev libpng-dev
  dpkg-dev file groff-base libxml2-dev assimp-utils libtinygltf-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm install and run the official glTF validator in the tests; a
# machine that has them from elsewhere keeps its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
  { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
