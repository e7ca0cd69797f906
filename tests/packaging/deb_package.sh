#!/usr/bin/env bash
# Makes the Debian package from the build, as `cpack -G DEB` does, and checks
# its name, its dependencies and its contents.
#   deb_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
deb=$out/pelmar_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }

info=$(dpkg-deb --info "$deb")
depends=$(printf '%s\n' "$info" | sed -n 's/^ Depends: //p')
[ "$(printf '%s\n' "$info" | sed -n 's/^ Package: //p')" = pelmar ] || fail "the package is not named pelmar"
[ "$(printf '%s\n' "$info" | sed -n 's/^ Version: //p')" = "$version" ] || fail "the package is not $version"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6 qt6-wayland fonts-dejavu-core; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for file in ./usr/bin/pelmar ./usr/share/applications/pelmar.desktop \
  ./usr/share/metainfo/org.pelmar.graph.metainfo.xml ./usr/share/man/man1/pelmar.1.gz \
  ./usr/share/icons/hicolor/scalable/apps/pelmar.svg ./usr/share/icons/hicolor/256x256/apps/pelmar.png \
  ./usr/share/icons/hicolor/16x16/apps/pelmar.png; do
  printf '%s\n' "$contents" | grep -qxF "$file" || fail "the package lacks $file"
done

dpkg-deb --extract "$deb" "$out/tree"
if readelf --section-headers "$out/tree/usr/bin/pelmar" | grep -q '\.symtab'; then
  fail "the packaged program is not stripped"
fi

((failures == 0)) || exit 1
echo "$(basename "$deb"): Depends: $depends"
