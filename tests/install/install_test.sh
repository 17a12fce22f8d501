#!/usr/bin/env bash
# install_test.sh BUILD CONSUMER_SOURCE CXX "FLAGS" WORK CORPUS FALLBACK_FBX FBXTOOL
# Installs BUILD into WORK/prefix, checks what is where, then builds the
# consumer against the installed package with CMake and with pkg-config and
# runs both on a corpus file (FALLBACK_FBX when the corpus is absent). Both
# must print the node count (models) fbxtool info reports for that file.
set -euo pipefail
build=$1 consumer=$2 cxx=$3 flags=$4 work=$5 corpus=$6 fallback=$7 fbxtool=$8
file=$corpus/xexuxjy-xna__UnitCube.fbx
[ -f "$file" ] || { file=$fallback; echo "corpus absent; reading $file"; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# What goes where (GNU install directories: lib, or lib/<triplet> under /usr).
libdir=$(dirname "$(find "$prefix" -name 'libnorvexfbx_base.*' | head -n 1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || { echo "no layer library installed"; exit 1; }
for path in bin/fbxtool bin/vxhost share/man/man1/fbxtool.1 share/man/man1/vxhost.1 \
  include/norvexfbx/base/kstring.h include/norvexfbx/io/fbxfile/kfbx.h \
  include/norvexfbx/io/kfbximporter.h share/doc/norvexfbx/guide.md; do
  [ -e "$prefix/$path" ] || { echo "missing: $path"; exit 1; }
done
for path in "$libdir/norvexfbx/fbxplugin.so" "$libdir/pkgconfig/norvexfbx.pc" \
  "$libdir/cmake/norvexfbx/norvexfbxConfig.cmake" \
  "$libdir/cmake/norvexfbx/norvexfbxConfigVersion.cmake"; do
  [ -e "$path" ] || { echo "missing: $path"; exit 1; }
done
for layer in base fbxfile model animation scene io; do
  ls "$libdir"/libnorvexfbx_$layer.* >/dev/null || { echo "missing layer library $layer"; exit 1; }
done
private=$(find "$prefix/include" -name '*internal.h')
[ -z "$private" ] || { echo "private headers installed: $private"; exit 1; }

# The installed programs run from the prefix, and the host loads the module.
"$prefix/bin/fbxtool" --help | grep -q "fbxtool info" || { echo "installed fbxtool fails"; exit 1; }
"$prefix/bin/vxhost" info "$libdir/norvexfbx/fbxplugin.so" | grep -q "^format: " ||
  { echo "installed vxhost does not load the installed module"; exit 1; }

# Shared libraries (-DBUILD_SHARED_LIBS=ON) export their public interface and
# hide the rest, such as the FBX 6 reader's and writer's internal functions.
if [ -e "$libdir/libnorvexfbx_io.so" ]; then
  exported=$(nm -D --defined-only -C "$libdir/libnorvexfbx_io.so")
  grep -q "KFbxImporter::Import(" <<<"$exported" || { echo "KFbxImporter::Import is not exported"; exit 1; }
  hidden=$(grep -E "KFbxReadNumber|fbx6w::" <<<"$exported" || true)
  [ -z "$hidden" ] || { echo "internal functions exported: $hidden"; exit 1; }
  echo "libnorvexfbx_io.so exports $(wc -l <<<"$exported") symbols"
fi

# fbxtool of this build counts each node (a model) once.
expected=$("$fbxtool" info "$file" | sed -nE 's/^  models: ([0-9]+)$/\1/p')
[ -n "$expected" ] || { echo "fbxtool info gives no model count for $file"; exit 1; }

# CMake: find_package(norvexfbx CONFIG REQUIRED) and norvexfbx::norvexfbx.
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$prefix" \
  -DNVX_INCLUDE_DIR="$prefix/include/norvexfbx" >"$work/cmake.log"
cmake --build "$work/cmake" >>"$work/cmake.log"
by_cmake=$("$work/cmake/consumer" "$file")

# pkg-config, from a plain compiler command line.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
rpath=()
[ -e "$libdir/libnorvexfbx_io.so" ] && rpath=(-Wl,-rpath,"$libdir")
"$cxx" -std=c++20 $flags "$consumer/consumer.cpp" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs norvexfbx) "${rpath[@]}"
by_pkgconfig=$("$work/consumer-pc" "$file")

echo "fbxtool: $expected nodes; CMake consumer: $by_cmake; pkg-config consumer: $by_pkgconfig"
[ "$by_cmake" = "nodes: $expected" ] && [ "$by_pkgconfig" = "nodes: $expected" ]
rm -rf "$work"
