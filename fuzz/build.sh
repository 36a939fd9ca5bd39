#!/usr/bin/env bash
# Builds the libFuzzer target for our own BMP/DIB and ICO readers (not part of the normal build).
# Needs clang-14 and libfuzzer-14-dev (Debian). Usage:
#   fuzz/build.sh                 # builds build/fuzz/bmp_ico_fuzzer
#   build/fuzz/bmp_ico_fuzzer -max_total_time=300 build/fuzz/corpus fuzz/seeds
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/build/fuzz}
CXX=${CXX:-clang++-14}
mkdir -p "$OUT" "$OUT/corpus"
SRC=$ROOT/src/platform/imaging
FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$ROOT/src")
# shellcheck disable=SC2207
PKG=($(pkg-config --cflags --libs Qt6Core libpng16))
"$CXX" "${FLAGS[@]}" "$ROOT/fuzz/bmp_ico_fuzzer.cpp" "$SRC/file_stream.cpp" "$SRC/memory_bitmap.cpp" \
  "$SRC/bmp_decoder.cpp" "$SRC/ico_decoder.cpp" "$SRC/png_decoder.cpp" "${PKG[@]}" -o "$OUT/bmp_ico_fuzzer"
echo "built $OUT/bmp_ico_fuzzer"
