#!/usr/bin/env bash
# Draws the list frame's fallback action pictures (needs ImageMagick's convert):
# 24 px normal, hot (brighter) and disabled (grey, faint), 16 px for the menu.
# Run after changing a drawing and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
draw24() {
  local name=$1
  shift
  convert -size 24x24 xc:none "$@" "$name-24.png"
}
draw24 add -stroke '#1d7a1d' -strokewidth 4 -draw 'line 12,4 12,20' -draw 'line 4,12 20,12'
draw24 remove -stroke '#b02020' -strokewidth 4 -draw 'line 4,12 20,12'
draw24 view -fill none -stroke '#2050a0' -strokewidth 2.5 -draw 'circle 10,10 10,3' \
  -strokewidth 4 -draw 'line 15,15 21,21' -fill '#9cc0f0' -stroke none -draw 'circle 10,10 10,5'
draw24 clear -fill white -stroke '#505050' -strokewidth 1 -draw 'rectangle 3,2 17,21' \
  -stroke '#808080' -draw 'line 6,7 14,7' -draw 'line 6,11 14,11' -draw 'line 6,15 14,15' \
  -stroke '#c02020' -strokewidth 3 -draw 'line 11,11 21,21' -draw 'line 21,11 11,21'
for n in add remove view clear; do
  convert "$n-24.png" -modulate 100,160,100 -channel RGB -evaluate multiply 1.15 +channel "$n-24-hot.png"
  convert "$n-24.png" -colorspace Gray -channel A -evaluate multiply 0.45 +channel -colorspace sRGB "$n-24-disabled.png"
  convert "$n-24.png" -resize 16x16 "$n-16.png"
done
