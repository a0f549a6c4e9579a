#!/usr/bin/env bash
# Renders the PNGs kept beside the drawings (needs rsvg-convert from librsvg2-bin).
# Run after changing an SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" halvorix.svg -o "halvorix-$size.png"
done
for glyph in exit splash activate; do
  for size in 16 32; do
    rsvg-convert -w "$size" -h "$size" "$glyph.svg" -o "$glyph-$size.png"
  done
done
