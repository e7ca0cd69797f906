#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install --strip` does
# for a user, and checks the tree a desktop expects: the stripped program,
# the desktop entry, the metainfo, the man page (compressed) and the icon
# at every size, each accepted by the tool that reads it.
#   install_tree.sh BUILD_DIR VERSION
set -euo pipefail
# man says so on standard error when the machine lacks the locale asked for;
# this locale is on every Debian system, and the checks read English.
export LC_ALL=C.UTF-8
build=$1
version=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The paragraphs of text $1 that name Alt+Space but not the menu keys that
# work where a window manager keeps Alt+Space: the Menu key and Shift+F10.
alt_space_alone() {
  printf '%s\n' "$1" | awk 'BEGIN { RS = "" } {
    gsub(/[ \t\n]+/, " ")
    if (index($0, "Alt+Space") && !(index($0, "Menu key") && index($0, "Shift+F10"))) print
  }'
}

cmake --install "$build" --prefix "$prefix" --strip >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

share=$prefix/share
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/pelmar share/applications/pelmar.desktop share/metainfo/org.pelmar.graph.metainfo.xml
  share/man/man1/pelmar.1.gz share/icons/hicolor/scalable/apps/pelmar.svg share/pixmaps/pelmar.xpm)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/pelmar.png"); done
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# The program: runs, and carries no symbol table.
if [ -x "$prefix/bin/pelmar" ]; then
  [ "$("$prefix/bin/pelmar" --version | head -n 1)" = "pelmar (Pelmar Graph) $version" ] ||
    fail "the installed program's --version"
  alone=$(alt_space_alone "$("$prefix/bin/pelmar" --help)")
  [ -z "$alone" ] || fail "--help names Alt+Space without the Menu key and Shift+F10: $alone"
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

# The man page, compressed as Debian wants it (gzip -9n): a whole gzip
# stream whose header names no file and no time and says best compression;
# man renders it without a warning, for this version.
page=$share/man/man1/pelmar.1.gz
[ -e "$share/man/man1/pelmar.1" ] && fail "the man page is installed uncompressed too"
if [ -f "$page" ]; then
  gzip --test "$page" || fail "the man page is not a whole gzip stream"
  # Bytes 3 to 9 of the header: flags (0x08, a file name), the time (four
  # bytes, 0 for none) and the extra flags (2 for best compression).
  read -r flags t0 t1 t2 t3 extra <<<"$(od -An -tu1 -j3 -N6 "$page")"
  ((flags & 8)) && fail "the compressed man page names a file (gzip without -n)"
  ((t0 + t1 + t2 + t3 == 0)) || fail "the compressed man page carries a time (gzip without -n)"
  ((extra == 2)) || fail "the man page is not compressed with gzip -9 (extra flags $extra)"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns: $warnings"
  rendered=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -P cat -l "$page" 2>/dev/null | col -b)
  first=$(printf '%s\n' "$rendered" | head -n 1)
  [[ $first == PELMAR\(1\)*PELMAR\(1\) ]] || fail "man's first line: $first"
  printf '%s\n' "$rendered" | grep -q "pelmar $version" || fail "the man page is not of $version"
  alone=$(alt_space_alone "$rendered")
  [ -z "$alone" ] || fail "the man page names Alt+Space without the Menu key and Shift+F10: $alone"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    printf '%s\n' "$rendered" | grep -qx "$section" || fail "the man page has no $section"
  done
fi

((failures == 0)) || exit 1
echo "install tree complete under a fresh prefix"
