#!/usr/bin/env bash
# api_marks_test.sh SOURCE_DIR
# In a shared build only what NVX_API marks is exported, so every class and
# every function declared at file level in an installed header must carry it
# (class templates and inline definitions need not). The installed headers
# are those of the layer folders, less "*internal.h" and the headers that
# include one.
set -uo pipefail
cd "$1"
missing=0
for header in base/*.h io/fbxfile/*.h model/*.h animation/*.h scene/*.h io/*.h; do
  [[ $header == *internal.h ]] && continue
  grep -q '^#include "[^"]*internal\.h"' "$header" && continue
  [ "$header" = base/kexport.h ] && continue
  awk -v file="$header" '
    function report(text) { printf "%s:%d: not marked NVX_API: %s\n", file, start, text; bad = 1 }
    /^[[:space:]]*$/ { next }
    pending != "" {
      statement = statement " " $0
      if ($0 ~ /[;{]/) {
        if (index(statement, ";") && (!index(statement, "{") || index(statement, ";") < index(statement, "{")))
          report(pending)
        pending = ""
      }
      previous = $0; next
    }
    previous ~ /^template/ || previous ~ /\\$/ || $0 ~ /\\$/ { previous = $0; next }
    /^(class|struct) [A-Za-z_0-9]+( final)?( *:| *\{| *$)/ && $0 !~ /;[[:space:]]*$/ {
      start = NR; report($0); previous = $0; next
    }
    /^extern [^"]/ && $0 !~ /NVX_API/ { start = NR; report($0) }
    /^[A-Za-z_]/ && /\(/ && $0 !~ /^(class|struct|enum|union|template|typedef|using|namespace|static_assert|inline|constexpr|static|extern|return|friend|NVX_API|KDATATYPE_LEAF)[^A-Za-z_0-9]/ {
      start = NR; pending = $0; statement = $0
      if ($0 ~ /[;{]/) {
        if (index(statement, ";") && (!index(statement, "{") || index(statement, ";") < index(statement, "{")))
          report(pending)
        pending = ""
      }
    }
    { previous = $0 }
    END { exit bad }
  ' "$header" || missing=1
done
if [ $missing -ne 0 ]; then
  echo "Mark these with NVX_API (#include \"base/kexport.h\"): unmarked, they are hidden from"
  echo "programs linking the shared libraries (-DBUILD_SHARED_LIBS=ON)."
  exit 1
fi
echo "every class and function of the installed headers is marked NVX_API"
