#!/usr/bin/env bash
# fbxtool end to end: every FBX 6 corpus file validates and dumps; FBX 7 files
# are refused with the exact text; an ASCII file written by the toolkit goes
# to binary and back byte for byte (creation time aside); bad usage exits 2.
set -u
tool=$1
corpus=${NVX_CORPUS_DIR:-$2}
work=$3
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  echo "corpus folder missing: $corpus"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

while IFS=$'\t' read -r name _ _ _ _ _ encoding version _; do
  [ "$name" = name ] && continue
  f="$corpus/$name"
  major=${version:0:1}
  if [ "$major" -ge 7 ]; then
    v=${version%% *}
    want="FBX file version ${v:0:1}.${v:1:1}.$((10#${v:2:2})) is not supported in this product"
    out=$("$tool" validate "$f" 2>&1); rc=$?
    [ $rc -eq 1 ] || fail "$name: validate exit $rc, expected 1"
    grep -qF "$want" <<<"$out" || fail "$name: missing '$want' in: $out"
    continue
  fi
  "$tool" validate "$f" >"$work/v.txt" 2>&1 || fail "$name: validate failed: $(cat "$work/v.txt")"
  grep -q '^verdict: valid$' "$work/v.txt" || fail "$name: no valid verdict"
  "$tool" dump "$f" >"$work/d.txt" 2>&1 || fail "$name: dump failed"
  grep -q '^Objects:' "$work/d.txt" || fail "$name: dump has no Objects"
  if [ "$encoding" = ascii ]; then
    # Ours: the corpus file rewritten by the toolkit, then binary and back.
    "$tool" recode "$f" "$work/a.fbx" --ascii 2>/dev/null || fail "$name: recode to ASCII"
    "$tool" recode "$work/a.fbx" "$work/b.fbx" --binary 2>/dev/null || fail "$name: to binary"
    "$tool" recode "$work/b.fbx" "$work/c.fbx" --ascii 2>/dev/null || fail "$name: back to ASCII"
    strip() { grep -vE '^(CreationTime:|        (Year|Month|Day|Hour|Minute|Second|Millisecond):)' "$1"; }
    cmp -s <(strip "$work/a.fbx") <(strip "$work/c.fbx") || fail "$name: ASCII differs after binary round trip"
  fi
done <"$corpus/MANIFEST.tsv"

# Usage errors.
"$tool" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments should exit 2"
"$tool" recode a b >/dev/null 2>&1; [ $? -eq 2 ] || fail "recode without encoding should exit 2"
"$tool" dump "$work/missing.fbx" >/dev/null 2>&1; [ $? -eq 1 ] || fail "missing file should exit 1"
"$tool" recode x y --binary --version 7000 >/dev/null 2>&1; [ $? -eq 2 ] || fail "bad version should exit 2"

echo "fbxtool end to end: $fails failure(s)"
[ $fails -eq 0 ]
