#!/usr/bin/env bash
# The main job of the project on its bundled default input: load the plugin
# module into the stand-in host and show what the host sees.
set -euo pipefail
build=${1:-build/release}
exec "$build/vxhost/vxhost" info "$build/plugin/fbxplugin.so"
