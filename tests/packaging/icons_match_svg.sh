#!/usr/bin/env bash
# The PNGs kept in the repository are what the SVG renders to: renders them
# again and compares them pixel for pixel.
#   icons_match_svg.sh SOURCE_DIR
set -euo pipefail
icons=$1/packaging/icons
out=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-icons.XXXXXX")
trap 'rm -rf "$out"' EXIT
bash "$icons/render.sh" "$out"
failures=0
for kept in "$icons"/*x*/pelmar.png; do
  size=$(basename "$(dirname "$kept")")
  differing=$(compare -metric AE "$kept" "$out/$size/pelmar.png" null: 2>&1) || true
  if [ "$differing" != 0 ]; then
    echo "FAIL: $size/pelmar.png differs from the SVG's rendering in $differing pixels" >&2
    failures=$((failures + 1))
  fi
done
[ "$(ls "$out" | wc -l)" = "$(ls -d "$icons"/*x*/ | wc -l)" ] ||
  { echo "FAIL: the kept sizes are not the rendered ones" >&2; exit 1; }
((failures == 0))
