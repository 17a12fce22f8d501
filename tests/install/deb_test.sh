#!/usr/bin/env bash
# deb_test.sh BUILD WORK
# Packs BUILD with `cpack -G DEB`, checks the package's dependencies (found by
# dpkg-shlibdeps) and installs it into a scratch root whose package database
# is this system's, so that the dependencies must be met by what is installed.
set -euo pipefail
build=$1 work=$2
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libsodium libtiff libpng; do
  [[ $depends == *"$lib"* ]] || { echo "Depends lacks $lib"; exit 1; }
done

# The scratch root knows this system's packages (with empty file lists), so
# dpkg checks the dependencies against what is installed here. Maintainer
# scripts run outside the root (which holds no shell) with DPKG_ROOT set.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
dpkg-query --admindir="$admin" -W -f='${binary:Package}\n' | sed "s|.*|$admin/info/&.list|" |
  xargs touch
force=(--force-script-chrootless)
[ "$(id -u)" -eq 0 ] || force+=(--force-not-root)
dpkg --root="$root" "${force[@]}" --log=/dev/null -i "$deb" 2>&1 | tee "$work/dpkg.log"
dpkg --root="$root" -s norvexfbx | grep -qx "Status: install ok installed" ||
  { echo "norvexfbx is not installed in the scratch root"; exit 1; }
! grep -i "warning\|error" "$work/dpkg.log" || { echo "dpkg complained"; exit 1; }

# The files are where a Debian system looks for them, and the program runs.
for path in usr/bin/fbxtool usr/bin/vxhost usr/share/man/man1/fbxtool.1 \
  usr/include/norvexfbx/scene/kfbxscene.h; do
  [ -e "$root/$path" ] || { echo "missing: /$path"; exit 1; }
done
find "$root/usr/lib" -name norvexfbx.pc | grep -q . || { echo "missing: norvexfbx.pc"; exit 1; }
find "$root/usr/lib" -name fbxplugin.so | grep -q . || { echo "missing: fbxplugin.so"; exit 1; }
"$root/usr/bin/fbxtool" --help | grep -q "fbxtool info"
echo "installed $(dpkg-deb -c "$deb" | wc -l) entries into the scratch root"
rm -rf "$work"
