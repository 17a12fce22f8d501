#!/usr/bin/env bash
# fbxtool info over the shared corpus: every FBX 6 file imports and the counts
# it reports agree with the MANIFEST notes (mesh models, cameras other than
# the seven producer cameras, materials, textures, takes); FBX 7 files are
# refused with the importer's exact detail. Each FBX 6 file converted to
# binary and to ASCII reports the same objects, node tree and takes, with the
# same local and reference time spans (the scene's take information keeps
# them through the convert).
set -u
tool=$1
corpus=${NVX_CORPUS_DIR:-$2}
work=${3:-$(mktemp -d)}
mkdir -p "$work"
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  echo "corpus folder missing: $corpus"
  exit 77
fi
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The number before `what` in the note, 0 when the note does not name it.
noted() { grep -oE "[0-9]+ $2" <<<"$1" | head -1 | grep -oE '^[0-9]+' || echo 0; }
# The count `what` printed by info, 0 when not printed.
reported() { grep -oE "^  $2: [0-9]+$" <<<"$1" | grep -oE '[0-9]+$' || echo 0; }

while IFS=$'\t' read -r name _ _ _ _ _ _ version _ note; do
  [ "$name" = name ] && continue
  f="$corpus/$name"
  out=$("$tool" info "$f" 2>&1); rc=$?
  if [ "${version:0:1}" -ge 7 ]; then
    [ $rc -eq 1 ] || fail "$name: info exit $rc, expected 1"
    grep -qF "FBX File version ${version:0:1} is not supported in this product" <<<"$out" ||
      fail "$name: refusal not in: $out"
    continue
  fi
  [ $rc -eq 0 ] || { fail "$name: info exit $rc: $out"; continue; }
  cameras=$(($(noted "$note" 'camera\(s\)') - $(noted "$note" 'producer cameras')))
  takes=0
  if grep -q "takes: '" <<<"$note"; then
    takes=$(grep -oE "'[^']+'" <<<"${note#*takes: }" | wc -l)
  fi
  for pair in "meshes=$(noted "$note" 'mesh model')" "cameras=$cameras" \
              "materials=$(noted "$note" 'material\(s\)')" \
              "textures=$(noted "$note" 'texture\(s\)')" "takes=$takes"; do
    kind=${pair%%=*} want=${pair#*=}
    got=$(reported "$out" "$kind")
    [ "$got" = "$want" ] || fail "$name: $kind $got, MANIFEST says $want"
  done
  content() { sed -n '/^objects:/,$p' <<<"$1"; }
  for encoding in binary ascii; do
    "$tool" convert "$f" "$work/converted.fbx" --$encoding >/dev/null 2>&1 ||
      { fail "$name: convert --$encoding failed"; continue; }
    back=$("$tool" info "$work/converted.fbx" 2>&1) || { fail "$name: info after --$encoding"; continue; }
    [ "$(content "$out")" = "$(content "$back")" ] ||
      fail "$name: --$encoding copy differs: $(diff <(content "$out") <(content "$back") | head -4)"
  done
done <"$corpus/MANIFEST.tsv"

[ $fails -eq 0 ] && echo "all corpus files agree" || echo "$fails failure(s)"
[ $fails -eq 0 ]
