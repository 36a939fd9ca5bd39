#!/usr/bin/env bash
# Whole-program figures for fitting a 24-megapixel baseline JPEG into 1920 x 1080:
# glimmora-tool against vipsthumbnail and ImageMagick's thumbnail path. Reports the time ratio
# (hyperfine), the PSNR of each result against a careful reference (full decode, Lanczos
# downscale to the same size) and the peak memory (/usr/bin/time -v) against a full-size
# 32-bit decode of the same photo.
#
# usage: bench/decode_render_compare.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR to a fresh folder under /tmp.
# Needs: hyperfine, libvips-tools (vipsthumbnail), imagemagick (convert, compare).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)
work=${2:-$(mktemp -d /tmp/glimmora-bench-XXXXXX)}
tool=$build/stage/glimmora-tool
bench=$build/bench/bench_decode
# The distribution's ImageMagick, never a wrapper earlier on the path.
convert=/usr/bin/convert
compare=/usr/bin/compare

for p in "$tool" "$bench"; do [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }; done
for p in hyperfine vipsthumbnail "$convert" "$compare" /usr/bin/time; do
  command -v "$p" >/dev/null || { echo "missing $p (see BENCH_PACKAGES in scripts/install-deps.sh)" >&2; exit 1; }
done

mkdir -p "$work"
cd "$work"
# The tool's settings stay out of the user's home folder.
export GLIMMORA_ROOT=$work/root
mkdir -p "$GLIMMORA_ROOT"

photo=photo.jpg
[ -f $photo ] || "$bench" --write-sample $photo 6000 4000
echo "photo: $(md5sum $photo | cut -d' ' -f1)  $(stat -c %s $photo) bytes, 6000x4000 baseline 4:2:0 q90"

"$tool" render $photo ours.png --fit 1920 1080
read -r w h < <(/usr/bin/identify -format '%w %h\n' ours.png)
echo "fitted size: ${w}x${h}"

# Careful reference: the whole picture decoded, then a Lanczos reduction to the same size.
[ -f reference.png ] || "$convert" $photo -filter Lanczos -resize "${w}x${h}!" reference.png

ours="$tool render $photo ours.png --fit 1920 1080"
vips="vipsthumbnail $photo -s 1920x1080 -o vips.png"
magick="$convert -define jpeg:size=3840x2160 $photo -thumbnail 1920x1080 magick.png"

hyperfine --warmup 2 --runs 10 --export-markdown times.md -n glimmora-tool "$ours" -n vipsthumbnail "$vips" \
  -n imagemagick "$magick"

psnr() { "$compare" -metric PSNR "$1" reference.png null: 2>&1 || true; }
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

echo
echo "| program | PSNR vs reference (dB) | peak RSS (KiB) |"
echo "|---|---|---|"
echo "| glimmora-tool | $(psnr ours.png) | $(peak $ours) |"
echo "| vipsthumbnail | $(psnr vips.png) | $(peak $vips) |"
echo "| imagemagick | $(psnr magick.png) | $(peak $magick) |"
echo "| full-size 32-bit decode (bench_decode --full-decode) | - | $(peak "$bench" --full-decode $photo) |"
echo "| tool start-up only (glimmora-tool info) | - | $(peak "$tool" info $photo) |"
echo "full 32-bit pixel buffer alone: $((6000 * 4000 * 4 / 1024)) KiB"
echo
cat times.md
