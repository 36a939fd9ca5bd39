#!/usr/bin/env bash
# First frame of the pictures the last-chance decoder reads, fitted to 1280 x 800 and written as
# PNG, against vipsthumbnail (libvips, which reads HEIF through libheif and a DNG's first page,
# the preview, through libtiff) on the same files in the same run, and for raw also against
# LibRaw's own preview extraction (simple_dcraw -e, which writes the JPEG and decodes nothing):
#   - a 24-megapixel DNG with its full-size preview (and, for the development, one without);
#   - a 12-megapixel HEIC and AVIF made by heif-enc, and a JPEG XL made by cjxl.
# Peak memory of each of our runs is printed after the timings.
#
# usage: bench/norvane_first_frame.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR (kept) to a fresh folder under /tmp (removed).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
if [ $# -ge 2 ]; then
  work=$2
else
  work=$(mktemp -d /tmp/glimmora-bench-norvane-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
tool=$build/stage/glimmora-tool
maker=$build/tests/make_norvane_files
for f in "$tool" "$maker"; do [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }; done
for c in hyperfine vipsthumbnail simple_dcraw dcraw_emu heif-enc cjxl; do
  command -v "$c" >/dev/null || { echo "missing $c (scripts/install-deps.sh --bench)" >&2; exit 1; }
done

export GLIMMORA_ROOT=$work/root
mkdir -p "$GLIMMORA_ROOT"
pics=$work/pics
if [ ! -f "$pics/scene.avif" ]; then
  QT_QPA_PLATFORM=offscreen "$maker" "$pics"
  heif-enc -q 85 -o "$pics/scene.heic" "$pics/scene.png" >/dev/null
  heif-enc -A -q 85 -p speed=8 -o "$pics/scene.avif" "$pics/scene.png" >/dev/null
  cjxl "$pics/scene.png" "$pics/scene.jxl" -d 1 >/dev/null 2>&1
fi
out=$work/out
mkdir -p "$out"

hyperfine --warmup 2 --runs 10 -N \
  -n "ours raw preview" "$tool render $pics/camera.dng $out/raw.png --fit 1280 800" \
  -n "vipsthumbnail raw" "vipsthumbnail $pics/camera.dng -s 1280x800 -o $out/vips_raw.png" \
  -n "simple_dcraw -e" "simple_dcraw -e $pics/camera.dng" \
  -n "ours raw developed" "$tool render $pics/camera_no_preview.dng $out/dev.png --fit 1280 800" \
  -n "dcraw_emu -w" "dcraw_emu -w -Z $out/dcraw_emu.ppm $pics/camera_no_preview.dng"
for kind in heic avif jxl; do
  hyperfine --warmup 2 --runs 10 -N \
    -n "ours $kind" "$tool render $pics/scene.$kind $out/$kind.png --fit 1280 800" \
    -n "vipsthumbnail $kind" "vipsthumbnail $pics/scene.$kind -s 1280x800 -o $out/vips_$kind.png"
done

# The tool ends with the load error (2) for the refused ones.
hyperfine --warmup 2 --runs 10 -N -i \
  -n "ours psd claiming 16000x16000" "$tool render $pics/claims.psd $out/claims.png" \
  -n "ours exr claiming 16000x16000" "$tool render $pics/claims.exr $out/claims.png" \
  -n "ours j2k of 102 bytes claiming 20000x20000" "$tool render $pics/claims.j2k $out/claims.png"

echo "peak resident memory (MB):"
for f in camera.dng camera_no_preview.dng scene.heic scene.avif scene.jxl claims.psd claims.exr claims.j2k; do
  kb=$(/usr/bin/time -f %M "$tool" render "$pics/$f" "$out/mem.png" --fit 1280 800 2>&1 >/dev/null | tail -1 || true)
  echo "  ours $f: $((kb / 1024))"
done
for f in camera.dng scene.heic scene.avif scene.jxl; do
  kb=$(/usr/bin/time -f %M vipsthumbnail "$pics/$f" -s 1280x800 -o "$out/mem.png" 2>&1 >/dev/null | tail -1)
  echo "  vipsthumbnail $f: $((kb / 1024))"
done
kb=$(/usr/bin/time -f %M simple_dcraw -e "$pics/camera.dng" 2>&1 >/dev/null | tail -1)
echo "  simple_dcraw -e camera.dng: $((kb / 1024))"
kb=$(/usr/bin/time -f %M dcraw_emu -w -Z "$out/dcraw_emu.ppm" "$pics/camera_no_preview.dng" 2>&1 >/dev/null | tail -1)
echo "  dcraw_emu -w camera_no_preview.dng: $((kb / 1024))"
