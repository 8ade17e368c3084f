#!/usr/bin/env bash
# Draws the brand images of the page into assets/static/brand (ImageMagick 6).
set -euo pipefail
cd "$(dirname "$0")/static/brand"
mk() { # out background glyph accent size
  convert -size 512x512 xc:none -fill "$2" -draw "roundrectangle 16,16 495,495 112,112" \
    -fill none -stroke "$3" -strokewidth 58 \
    -draw "stroke-linecap round stroke-linejoin round polyline 150,370 150,142 362,370 362,142" \
    -stroke none -fill "$4" -draw "circle 362,142 362,112" \
    -resize "${5}x${5}" -depth 8 "PNG32:$1"
}
mk norvale-mark.png '#1a56db' '#ffffff' '#9ec0ff' 128
mk norvale-mark-light.png '#4b83f7' '#ffffff' '#0c0f14' 128
mk favicon-dark.png '#0c0f14' '#ffffff' '#4b83f7' 64
mk favicon-light.png '#f4f6f9' '#0a0c11' '#1a56db' 64
