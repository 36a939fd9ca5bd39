#!/usr/bin/env bash
# Writes the seeds of jpeg_pieces_fuzzer into DIR: small baseline JPEGs of every sampling (4:2:0,
# 4:2:2, 4:4:0, 4:4:4, gray), sizes that are and are not whole MCUs, with restart markers every
# row of MCUs or every few MCUs, without them, and with optimised Huffman tables.
# Needs ImageMagick and jpegtran (libjpeg-turbo-progs).
#   bash fuzz/make_jpeg_seeds.sh build/fuzz/seeds_jpeg
set -euo pipefail
out=${1:?usage: make_jpeg_seeds.sh DIR}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
n=0
for size in 97x61 160x128 333x211; do
  convert -size "$size" plasma:fractal -seed 7 "$tmp/source.png"
  for sampling in 2x2 2x1 1x2 1x1 gray; do
    if [ "$sampling" = gray ]; then
      convert "$tmp/source.png" -colorspace Gray -quality 85 "$tmp/plain.jpg"
    else
      convert "$tmp/source.png" -sampling-factor "$sampling" -quality 85 "$tmp/plain.jpg"
    fi
    for restart in none 1 3B; do
      for optimize in no yes; do
        args=()
        [ "$restart" != none ] && args+=(-restart "$restart")
        [ "$optimize" = yes ] && args+=(-optimize)
        jpegtran "${args[@]}" -outfile "$out/seed_$((n++)).jpg" "$tmp/plain.jpg"
      done
    done
  done
done
echo "$n seeds in $out"
