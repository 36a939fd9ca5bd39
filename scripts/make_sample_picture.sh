#!/usr/bin/env bash
# Draws the bundled sample picture (a dusk landscape over a lake) with ImageMagick.
# Usage: scripts/make_sample_picture.sh [OUTPUT.jpg]   (default resources/sample/sample.jpg)
set -euo pipefail
out="$(realpath -m "${1:-$(dirname "$0")/../resources/sample/sample.jpg}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
W=2400
convert -size ${W}x1000 gradient:'#1b2a4a'-'#f3a65a' sky.png
convert sky.png \( -size ${W}x1000 xc:none -fill '#fff2c0' -draw "circle 1600,600 1600,480" -blur 0x18 \) -composite \
        \( -size ${W}x1000 xc:none -fill '#ffe9a8' -draw "circle 1600,600 1600,530" \) -composite sky2.png
convert -size ${W}x1000 xc:none -fill '#5b4a6b' \
        -draw "polygon 0,760 300,560 520,690 820,470 1100,650 1350,540 1700,720 2000,520 2400,690 2400,1000 0,1000" -blur 0x2 m1.png
convert -size ${W}x1000 xc:none -fill '#3a3150' \
        -draw "polygon 0,860 250,720 600,820 900,650 1250,830 1500,740 1900,860 2150,760 2400,840 2400,1000 0,1000" m2.png
convert -size ${W}x1000 xc:none -fill '#241f33' \
        -draw "polygon 0,950 400,880 700,940 1000,900 1400,960 1800,910 2400,960 2400,1000 0,1000" m3.png
convert sky2.png m1.png -composite m2.png -composite m3.png -composite land.png
convert land.png -flip -crop ${W}x600+0+0 +repage -fill '#13203a' -colorize 35% -blur 0x3 \
        \( -size ${W}x600 gradient:'#00000000'-'#000000a0' \) -composite refl.png
convert land.png refl.png -append -seed 7 -attenuate 0.12 +noise Gaussian -resize 1920x1280 -quality 88 "$out"
