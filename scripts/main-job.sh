#!/usr/bin/env bash
# The main job of the project on its bundled default input, end to end through
# the stand-in host: load the plugin module and show what the host sees of it;
# write the bundled sample scene (built through the toolkit); import it through
# the module and print the host scene the import made, drawn into a PNG too;
# export that host scene through the module and show what the exported file
# holds.
set -euo pipefail
build=${1:-build/release}
vxhost="$build/vxhost/vxhost"
module="$build/plugin/fbxplugin.so"
sample="$build/sample"
mkdir -p "$sample"
"$vxhost" info "$module"
echo
"$build/tools/fbxsample" "$sample/walker.fbx" --binary
"$vxhost" import "$module" "$sample/walker.fbx" --render "$sample/walker.png"
echo "picture: $sample/walker.png"
echo
"$vxhost" export "$module" "$sample/walker-export.fbx" --from "$sample/walker.fbx"
echo
exec "$build/tools/fbxtool" info "$sample/walker-export.fbx"
