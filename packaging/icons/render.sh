#!/usr/bin/env bash
# Renders the hicolor PNGs from pelmar.svg (rsvg-convert, from librsvg2-bin):
#   render.sh [OUTDIR]   (default: next to this script, NxN/pelmar.png)
# The PNGs are kept in the repository; the tests render them again and
# compare, so run this after changing the SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$out/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$here/pelmar.svg" -o "$out/${size}x${size}/pelmar.png"
done
