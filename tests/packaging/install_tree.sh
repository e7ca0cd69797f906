#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install --strip` does
# for a user, and checks the tree a desktop expects: the stripped program,
# the desktop entry, the metainfo, the man page and the icon at every size,
# each accepted by the tool that reads it.
#   install_tree.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" --strip >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

share=$prefix/share
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/pelmar share/applications/pelmar.desktop share/metainfo/org.pelmar.graph.metainfo.xml
  share/man/man1/pelmar.1 share/icons/hicolor/scalable/apps/pelmar.svg share/pixmaps/pelmar.xpm)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/pelmar.png"); done
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# The program: runs, and carries no symbol table.
if [ -x "$prefix/bin/pelmar" ]; then
  [ "$("$prefix/bin/pelmar" --version | head -n 1)" = "pelmar (Pelmar Graph) $version" ] ||
    fail "the installed program's --version"
  if readelf --section-headers "$prefix/bin/pelmar" | grep -q '\.symtab'; then
    fail "bin/pelmar is not stripped"
  fi
else
  fail "bin/pelmar is not executable"
fi

# Each PNG is a square of its folder's size.
for size in "${sizes[@]}"; do
  png=$share/icons/hicolor/${size}x${size}/apps/pelmar.png
  [ -f "$png" ] || continue
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done
identify "$share/icons/hicolor/scalable/apps/pelmar.svg" >/dev/null 2>&1 || fail "the SVG does not read"

# The desktop entry: valid, named as the metainfo launches it, starting the
# installed program in the cache folder.
entry=$share/applications/pelmar.desktop
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  for line in "Exec=pelmar --cache-folder" "TryExec=pelmar" "Icon=pelmar" "Type=Application"; do
    grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
  done
fi

# The metainfo: valid, launching that entry, releasing this version.
metainfo=$share/metainfo/org.pelmar.graph.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate $metainfo"
  grep -qF '<launchable type="desktop-id">pelmar.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch pelmar.desktop"
  grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
fi

# The man page: man renders it without a warning, for this version.
page=$share/man/man1/pelmar.1
if [ -f "$page" ]; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns: $warnings"
  rendered=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -P cat -l "$page" 2>/dev/null | col -b)
  first=$(printf '%s\n' "$rendered" | head -n 1)
  [[ $first == PELMAR\(1\)*PELMAR\(1\) ]] || fail "man's first line: $first"
  printf '%s\n' "$rendered" | grep -q "pelmar $version" || fail "the man page is not of $version"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    printf '%s\n' "$rendered" | grep -qx "$section" || fail "the man page has no $section"
  done
fi

((failures == 0)) || exit 1
echo "install tree complete under a fresh prefix"
