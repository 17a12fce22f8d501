#!/usr/bin/env bash
# The main job of the project on its bundled default input: load the plugin
# module into the stand-in host and show what the host sees; then write the
# bundled sample scene (built through the toolkit), convert it from ASCII to
# binary and show what the converted file holds.
set -euo pipefail
build=${1:-build/release}
"$build/vxhost/vxhost" info "$build/plugin/fbxplugin.so"
sample="$build/sample"
mkdir -p "$sample"
"$build/tools/fbxsample" "$sample/walker-ascii.fbx" --ascii
"$build/tools/fbxtool" convert "$sample/walker-ascii.fbx" "$sample/walker.fbx" --binary
echo
exec "$build/tools/fbxtool" info "$sample/walker.fbx"
