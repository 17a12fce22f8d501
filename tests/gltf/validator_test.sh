#!/usr/bin/env bash
# Every FBX 6 file of the corpus and the bundled sample, converted by
# `fbxtool convert` to .glb and to .gltf, passes the official glTF validator
# with 0 errors. The validator is installed under NPM_PREFIX when missing;
# without node, npm or the registry the test skips (77), saying why.
#
# Usage: validator_test.sh FBXTOOL FBXSAMPLE CORPUS_DIR WORK_DIR SCRIPTS_DIR NPM_PREFIX
set -uo pipefail
fbxtool=$1 fbxsample=$2 corpus=$3 work=$4 scripts=$5 npm=$6
"$scripts/gltf-validator.sh" "$npm"
status=$?
if [ $status -ne 0 ]; then
  echo "SKIP: the glTF validator is not available (node, npm or the registry is missing)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
inputs=()
"$fbxsample" "$work/walker.fbx" || { echo "FAIL: fbxsample"; exit 1; }
inputs+=("$work/walker.fbx")
if [ -f "$corpus/MANIFEST.tsv" ]; then
  while IFS=$'\t' read -r name _ _ _ _ _ _ version _; do
    [[ $version == 6* ]] && inputs+=("$corpus/$name")
  done < <(tail -n +2 "$corpus/MANIFEST.tsv")
else
  echo "note: no corpus at $corpus; the sample only"
fi
outputs=()
failed=0
for input in "${inputs[@]}"; do
  base=$(basename "$input" .fbx)
  for ext in glb gltf; do
    mkdir -p "$work/$ext"
    out="$work/$ext/$base.$ext"
    if ! "$fbxtool" convert "$input" "$out" 2>"$work/$ext/$base.notes"; then
      echo "FAIL: fbxtool convert $input $out"; cat "$work/$ext/$base.notes"
      failed=1
      continue
    fi
    outputs+=("$out")
  done
done
echo "${#inputs[@]} input(s), ${#outputs[@]} output(s)"
node "$scripts/gltf-validate.js" "$npm/node_modules" "${outputs[@]}" || failed=1
exit $failed
