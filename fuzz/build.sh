#!/usr/bin/env bash
# Builds the libFuzzer targets (not part of the normal build) into build/fuzz (OUT=DIR moves it):
#   bmp_ico_fuzzer    our own BMP/DIB and ICO readers, every frame pulled (large ones by a corner)
#   decoders_fuzzer   the whole content-sniffing factory; large claims are pulled reduced
#   real_size_fuzzer  what `glimmora-tool render IN OUT --fit 800 600` does, at the sizes the file
#                     claims: run it under a memory cap to find small files that claim huge pictures
#   norvane_fuzzer    the last-chance decoder's load_image (seeds: fuzz/make_norvane_seeds.sh)
#   ipc_message_fuzzer the tray channel's message view and payload reads (seeds: fuzz/seeds_ipc)
#   jpeg_pieces_fuzzer JPEG decoded in pieces against one pass (seeds: fuzz/make_jpeg_seeds.sh)
# and writes the seeds of real_size_fuzzer into build/fuzz/seeds_real_size. fuzz/README.md says how
# to run them. Needs clang-14 and libclang-rt-14-dev (scripts/install-deps.sh installs them).
#   bash fuzz/build.sh
#   build/fuzz/bmp_ico_fuzzer -max_total_time=300 build/fuzz/corpus fuzz/seeds
#   build/fuzz/real_size_fuzzer -rss_limit_mb=350 -malloc_limit_mb=300 build/fuzz/corpus_real_size \
#       build/fuzz/seeds_real_size
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/build/fuzz}
CXX=${CXX:-clang++-14}
JOBS=${JOBS:-4}
SRC=$ROOT/src/platform/imaging
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/corpus_all" "$OUT/corpus_real_size"

if ! command -v "$CXX" >/dev/null; then
  echo "fuzz/build.sh: $CXX not found (bash scripts/install-deps.sh installs clang-14)" >&2
  exit 1
fi
# The sanitizer and fuzzer runtimes come in a package of their own.
runtime=$("$CXX" --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a
if [ ! -f "$runtime" ]; then
  echo "fuzz/build.sh: no $runtime (bash scripts/install-deps.sh installs libclang-rt-14-dev)" >&2
  exit 1
fi

# The pkg-config modules of the libraries the imaging layer links, read from its CMakeLists.txt so
# that a library added there is linked here too: Qt6::Name is the module Qt6Name, PkgConfig::NAME
# stands for the modules of pkg_check_modules(NAME ...) in the top CMakeLists.txt.
imaging_modules() {
  local link target name args
  link=$(sed -n '/target_link_libraries(glimmora_imaging/,/)/p' "$SRC/CMakeLists.txt")
  for target in $(grep -oE '[A-Za-z0-9_]+::[A-Za-z0-9_]+' <<<"$link"); do
    case $target in
      Qt6::*) echo "Qt6${target#Qt6::}" ;;
      PkgConfig::*)
        name=${target#PkgConfig::}
        args=$(tr '\n' ' ' <"$ROOT/CMakeLists.txt" | grep -oE "pkg_check_modules\(\s*$name\s[^)]*\)" | head -n 1)
        if [ -z "$args" ]; then
          echo "fuzz/build.sh: no pkg_check_modules($name ...) in CMakeLists.txt" >&2
          exit 1
        fi
        # Drop the call, the variable name and the upper-case keywords (REQUIRED, IMPORTED_TARGET...).
        args=${args#*(}
        args=${args%)}
        for word in $args; do
          [ "$word" = "$name" ] && continue
          [[ $word =~ ^[A-Z_]+$ ]] && continue
          echo "$word"
        done
        ;;
      Threads::Threads) ;;  # -pthread below
      *)
        echo "fuzz/build.sh: the imaging layer links $target, which this script does not know" >&2
        exit 1
        ;;
    esac
  done
}

modules=$(imaging_modules)
mapfile -t MODULES <<<"$modules"
missing=()
for m in "${MODULES[@]}"; do pkg-config --exists "$m" || missing+=("$m"); done
if [ ${#missing[@]} -ne 0 ]; then
  echo "fuzz/build.sh: pkg-config does not find ${missing[*]} (bash scripts/install-deps.sh installs them)" >&2
  exit 1
fi
read -r -a PKG_CFLAGS <<<"$(pkg-config --cflags "${MODULES[@]}")"
read -r -a PKG_LIBS <<<"$(pkg-config --libs "${MODULES[@]}")"

SAN=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer "${SAN[@]}" -I"$ROOT/src" "${PKG_CFLAGS[@]}")

# The whole imaging layer once, as CMake builds it (every .cpp of the folder), with coverage for
# the fuzzer; each target takes from the archive what it uses.
LIB=$OUT/libglimmora_imaging_fuzz.a
export CXX OUT
# shellcheck disable=SC2016
printf '%s\n' "$SRC"/*.cpp | xargs -P "$JOBS" -n 1 bash -c \
  'f=${!#}; "$CXX" "${@:1:$#-1}" -fsanitize=fuzzer-no-link -c "$f" -o "$OUT/obj/$(basename "${f%.cpp}").o"' \
  _ "${FLAGS[@]}"
rm -f "$LIB"
objects=()
for f in "$SRC"/*.cpp; do objects+=("$OUT/obj/$(basename "${f%.cpp}").o"); done
ar rcs "$LIB" "${objects[@]}"

for target in bmp_ico_fuzzer decoders_fuzzer real_size_fuzzer jpeg_pieces_fuzzer; do
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$ROOT/fuzz/$target.cpp" "$LIB" "${PKG_LIBS[@]}" -pthread \
    -o "$OUT/$target" &
done
wait_all() { local rc=0; for job in $(jobs -p); do wait "$job" || rc=1; done; return $rc; }
wait_all

# The last-chance decoder's entry point, with its own sources and libraries over the imaging layer.
NORVANE=$ROOT/components/norvane
read -r -a NORVANE_PKG <<<"$(pkg-config --cflags --libs libraw_r libheif libjxl libjxl_threads libopenjp2 lcms2 libturbojpeg \
  OpenEXR Magick++-6.Q16HDRI)"
"$CXX" "${FLAGS[@]}" -I"$NORVANE" -fsanitize=fuzzer "$ROOT/fuzz/norvane_fuzzer.cpp" "$NORVANE"/*.cpp "$LIB" \
  "${NORVANE_PKG[@]}" "${PKG_LIBS[@]}" -pthread -o "$OUT/norvane_fuzzer"

# The tray channel's message reader: plain C++, no libraries. Seeds in fuzz/seeds_ipc.
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$ROOT/fuzz/ipc_message_fuzzer.cpp" "$ROOT/src/ipc/pickle.cpp" \
  "$ROOT/src/ipc/ipc_message.cpp" -o "$OUT/ipc_message_fuzzer"

HOST=$OUT/host JOBS=$JOBS bash "$ROOT/fuzz/make_real_size_seeds.sh" "$OUT/seeds_real_size"
bash "$ROOT/fuzz/make_jpeg_seeds.sh" "$OUT/seeds_jpeg"
echo "built $OUT/bmp_ico_fuzzer $OUT/decoders_fuzzer $OUT/real_size_fuzzer $OUT/norvane_fuzzer $OUT/ipc_message_fuzzer, seeds in $OUT/seeds_real_size"
