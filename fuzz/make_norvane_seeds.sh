#!/usr/bin/env bash
# Writes the seeds of norvane_fuzzer into OUTDIR: one small picture of each format the component
# reads, made by each library's own encoder as Debian ships it (heif-enc for HEIC and AVIF, cjxl,
# opj_compress), at eight bits and deeper (10-bit AVIF, 12-bit HEIC, 16-bit grey JPEG 2000).
#   bash fuzz/make_norvane_seeds.sh build/fuzz/seeds_norvane
set -euo pipefail
OUTDIR=${1:?usage: make_norvane_seeds.sh OUTDIR}
mkdir -p "$OUTDIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 48x32 gradient:red-blue -type TrueColor "PNG24:$work/scene.png"
convert -size 48x32 gradient:red-blue -alpha set -channel A -evaluate set 50% "PNG32:$work/alpha.png"
heif-enc -q 60 -o "$OUTDIR/scene.heic" "$work/scene.png" >/dev/null
heif-enc -A -q 60 -o "$OUTDIR/scene.avif" "$work/scene.png" >/dev/null
heif-enc -q 60 -o "$OUTDIR/alpha.heic" "$work/alpha.png" >/dev/null
convert -size 48x32 gradient:red-blue -depth 16 "PNG48:$work/deep.png"
convert -size 48x32 gradient:black-white -depth 16 "$work/grey16.pgm"
# aom as Debian builds it writes ten bits with 4:2:2 only.
heif-enc -A -q 60 -b 10 -p chroma=422 -o "$OUTDIR/deep.avif" "$work/deep.png" >/dev/null
heif-enc -q 60 -b 12 -o "$OUTDIR/deep.heic" "$work/deep.png" >/dev/null
cjxl "$work/scene.png" "$OUTDIR/scene.jxl" -d 2 >/dev/null 2>&1
cjxl "$work/alpha.png" "$OUTDIR/lossless_alpha.jxl" -d 0 >/dev/null 2>&1
opj_compress -i "$work/scene.png" -o "$OUTDIR/scene.jp2" >/dev/null
opj_compress -i "$work/scene.png" -o "$OUTDIR/scene.j2k" -r 20 >/dev/null
opj_compress -i "$work/grey16.pgm" -o "$OUTDIR/grey16.j2k" -n 3 >/dev/null
echo "seeds in $OUTDIR"
