#!/usr/bin/env bash
# Draws the application icons with ImageMagick (our own drawing) and writes:
#   icon-256.png     the 256 x 256 window icon embedded in the program
#   icon.ico         colour icon (16..256), also the desktop launcher icon
#   icon-white.ico   white mark, for dark desktop themes
#   icon-black.ico   black mark, for light desktop themes
# The files are committed; run this again only when the drawing changes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# mark COLOUR ACCENT: sets MARK to the ImageMagick draw arguments of the quadcopter mark (256 canvas)
mark() {
  MARK=(-stroke "$1" -strokewidth 14 -fill none
    -draw "line 92,92 164,164" -draw "line 164,92 92,164"
    -draw "circle 70,70 70,40" -draw "circle 186,70 186,40"
    -draw "circle 70,186 70,156" -draw "circle 186,186 186,156"
    -stroke "$2" -draw "line 104,108 128,148" -draw "line 128,148 152,108")
}

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
# Colour icon: rounded tile with a diagonal gradient, light mark and an amber chevron.
convert -size 256x256 -define gradient:angle=135 gradient:"#0f2a44-#137a7f" "$tmp/grad.png"
convert -size 256x256 xc:none -fill white -draw "roundrectangle 8,8 247,247 52,52" "$tmp/mask.png"
mark '#e8f6f5' '#ffd166'
convert "$tmp/grad.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite \
  "${MARK[@]}" -define png:color-type=6 -strip PNG32:icon-256.png
mark '#ffffff' '#ffffff'; convert -size 256x256 xc:none "${MARK[@]}" PNG32:"$tmp/white.png"
mark '#111111' '#111111'; convert -size 256x256 xc:none "${MARK[@]}" PNG32:"$tmp/black.png"
for name in icon:icon-256.png icon-white:"$tmp/white.png" icon-black:"$tmp/black.png"; do
  convert "${name#*:}" -define icon:auto-resize=256,128,64,48,32,16 "${name%%:*}.ico"
done
# Launcher icons in the theme's sizes.
mkdir -p hicolor
for s in 16 32 48 64 128 256; do convert icon-256.png -resize "${s}x${s}" PNG32:"hicolor/$s.png"; done
