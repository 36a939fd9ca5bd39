#!/usr/bin/env bash
# Builds the libFuzzer targets (not part of the normal build): bmp_ico_fuzzer for our own BMP/DIB
# and ICO readers, decoders_fuzzer for the whole factory. Needs clang-14 and libfuzzer-14-dev.
# Usage:
#   fuzz/build.sh
#   python3 fuzz/make_seeds.py    # refreshes fuzz/seeds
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
PKG_ALL=($(pkg-config --cflags --libs Qt6Core Qt6Gui libpng16 libturbojpeg libgif libtiff-4 libwebp libwebpdemux))
DECODERS=("$SRC"/file_stream.cpp "$SRC"/memory_bitmap.cpp "$SRC"/decoder_factory.cpp "$SRC"/*_decoder.cpp)
DECODERS=(${DECODERS[@]/"$SRC/qt_fallback_decoder.cpp"})
mkdir -p "$OUT/corpus_all"
"$CXX" "${FLAGS[@]}" "$ROOT/fuzz/decoders_fuzzer.cpp" "${DECODERS[@]}" "${PKG_ALL[@]}" -lgif -o "$OUT/decoders_fuzzer"
echo "built $OUT/bmp_ico_fuzzer $OUT/decoders_fuzzer"
