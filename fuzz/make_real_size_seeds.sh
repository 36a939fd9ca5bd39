#!/usr/bin/env bash
# Writes the seeds of real_size_fuzzer into OUTDIR: the hostile sets (bombs and truncated
# pictures, written by the make_hostile_files test program), the BMP/ICO seeds of fuzz/seeds,
# the bundled sample and small sound pictures of every format (made with ImageMagick).
# make_hostile_files is built in build/fuzz/host unless MAKE_HOSTILE_FILES names one.
#   bash fuzz/make_real_size_seeds.sh build/fuzz/seeds_real_size
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUTDIR=${1:?usage: make_real_size_seeds.sh OUTDIR}
HOST=${HOST:-$ROOT/build/fuzz/host}
rm -rf "$OUTDIR"
mkdir -p "$OUTDIR"

tool=${MAKE_HOSTILE_FILES:-}
if [ -z "$tool" ]; then
  # Only the generator and what it links are built, in a tree of its own.
  cmake -S "$ROOT" -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMORA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$HOST" --target make_hostile_files -j "${JOBS:-4}" >/dev/null
  tool=$HOST/tests/make_hostile_files
fi
hostile=$(mktemp -d)
trap 'rm -rf "$hostile"' EXIT
"$tool" "$hostile"
for kind in bombs truncated; do
  # A part of the sets may still be empty.
  find "$hostile/$kind" -type f -print0 | while IFS= read -r -d '' f; do cp "$f" "$OUTDIR/$kind-$(basename "$f")"; done
done

cp "$ROOT"/fuzz/seeds/* "$OUTDIR/"
cp "$ROOT/resources/sample/sample.jpg" "$OUTDIR/sample.jpg"

# Sound pictures, so that mutations start from every decoder's ordinary path as well.
# A seed that ImageMagick cannot write here is left out with a warning.
# NAME may carry ImageMagick's format prefix (PNG32:name.png).
seed() {
  local name=$1 prefix=""
  shift
  if [[ $name == *:* ]]; then
    prefix=${name%%:*}:
    name=${name#*:}
  fi
  convert "$@" "$prefix$OUTDIR/$name" 2>/dev/null || echo "make_real_size_seeds.sh: cannot make $name" >&2
}
if command -v convert >/dev/null; then
  g=(-size 61x37 gradient:red-blue)
  a=(-size 40x30 xc:none -fill '#80ff0040' -draw 'circle 20,15 20,2')
  seed sound.jpg "${g[@]}" -quality 80
  seed sound_progressive.jpg "${g[@]}" -interlace Plane
  seed sound_gray.jpg "${g[@]}" -colorspace Gray
  seed sound_cmyk.jpg "${g[@]}" -colorspace CMYK
  seed sound_exif6.jpg "${g[@]}" -orient RightTop
  seed PNG32:sound_alpha.png "${a[@]}"
  seed PNG24:sound_interlaced.png "${g[@]}" -interlace PNG
  seed PNG8:sound_palette.png "${g[@]}" -colors 16
  seed PNG48:sound_16bit.png "${g[@]}" -depth 16
  seed PNG:sound_gray.png "${g[@]}" -colorspace Gray
  seed sound.gif "${g[@]}" -colors 32
  seed sound_animated.gif -delay 10 "${g[@]}" \( "${a[@]}" \) -loop 0
  seed sound_lzw.tif "${g[@]}" -compress LZW
  seed sound_alpha_zip.tif "${a[@]}" -compress Zip
  seed sound_jpeg.tif "${g[@]}" -compress JPEG
  seed sound_gray16.tif "${g[@]}" -colorspace Gray -depth 16
  seed sound_two_pages.tif "${g[@]}" "${a[@]}"
  seed sound_lossy.webp "${g[@]}" -quality 75
  seed sound_lossless_alpha.webp "${a[@]}" -define webp:lossless=true
  seed sound_animated.webp -delay 10 "${g[@]}" \( "${a[@]}" \) -loop 0
  seed sound.ico "${a[@]}" -define icon:auto-resize=32,16
  seed BMP3:sound.bmp "${g[@]}"
else
  echo "make_real_size_seeds.sh: no ImageMagick convert, the sound pictures are left out" >&2
fi
echo "$(find "$OUTDIR" -type f | wc -l) seeds in $OUTDIR"
