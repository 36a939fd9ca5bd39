#!/usr/bin/env bash
# Fit to 1920 x 1080 for every format the main decoders read, glimmora-tool beside vipsthumbnail,
# in one run on files made from the same 24-megapixel photo: the median time of each (hyperfine),
# the median peak memory (/usr/bin/time -v), and the ratios ours / vips.
#
# usage: bench/format_fit_compare.sh [BUILD_DIR] [WORK_DIR] [FORMAT...]
#   FORMATS (or the arguments after WORK_DIR): any of jpeg420 jpeg420rst jpeg444 jpegprog png_rgb
#   png_rgba webp tiff_none tiff_lzw tiff_deflate tiff_tiled gif; all of them by default. jpeg420rst
#   is jpeg420 with a restart marker after every row of MCUs, as many cameras write them.
# Where a format's decode is sequential, its floor is printed too: the fastest single-thread
# decode of the file, rows discarded, in-process (libjpeg-turbo at the fit's DCT scale for JPEG;
# giflib's DGifGetLine and our own LZW decoder for GIF; libpng + zlib and our rows with ISA-L's
# inflate for PNG; libwebp's own scaled, threaded decode from memory for WebP), with the tool's time over it. The tool's
# time includes its start (about 10 ms) and writing the PNG; the floor includes neither.
# Environment: CPUS=0-5 (the processors every program is pinned to), RUNS=9.
# Needs: hyperfine, libvips-tools, imagemagick, libjpeg-turbo-progs (jpegtran), python3.
set -euo pipefail

runs=${RUNS:-9}
PEERS=vipsthumbnail
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"
shift $(( $# > 2 ? 2 : $# ))
formats=("$@")
[ ${#formats[@]} -gt 0 ] || read -r -a formats <<<"${FORMATS:-jpeg420 jpeg420rst jpeg444 jpegprog png_rgb png_rgba webp tiff_none tiff_lzw tiff_deflate tiff_tiled gif}"

# Each test file made once from the photo (the alpha ramp makes the RGBA file really carry alpha).
make_file() {
  local f=$1 out=$2
  case $f in
    jpeg420) "$convert" $photo -quality 90 -sampling-factor 2x2 "$out" ;;
    jpeg420rst) [ -f jpeg420.jpg ] || make_file jpeg420 jpeg420.jpg
                jpegtran -restart 1 -outfile "$out" jpeg420.jpg ;;
    jpeg444) "$convert" $photo -quality 90 -sampling-factor 1x1 "$out" ;;
    jpegprog) "$convert" $photo -quality 90 -interlace JPEG "$out" ;;
    png_rgb) "$convert" $photo -define png:compression-level=6 "$out" ;;
    png_rgba) "$convert" $photo \( +clone -fx 'i/w' \) -alpha off -compose CopyOpacity -composite "$out" ;;
    webp) "$convert" $photo -quality 90 "$out" ;;
    tiff_none) "$convert" $photo -compress none "$out" ;;
    tiff_lzw) "$convert" $photo -compress lzw "$out" ;;
    tiff_deflate) "$convert" $photo -compress zip "$out" ;;
    tiff_tiled) "$convert" $photo -compress lzw -define tiff:tile-geometry=256x256 "$out" ;;
    gif) "$convert" $photo -colors 256 "$out" ;;
    *) echo "unknown format $f" >&2; exit 2 ;;
  esac
}
extension() {
  case $1 in jpeg*) echo jpg ;; png*) echo png ;; webp) echo webp ;; tiff*) echo tif ;; gif) echo gif ;; esac
}

floor_of() {  # the floor in ms of format $1 on file $2, or "-"
  case $1 in
    jpeg*) taskset -c "$cpus" "$build/bench/bench_progressive_jpeg" --floor "$2" 1920 1080 "$runs" 2>/dev/null | tail -1 ;;
    gif) GLIMMORA_BENCH_GIF=$2 taskset -c "$cpus" "$build/bench/bench_gif_decode" --benchmark_format=json \
           --benchmark_filter='LinesFloor' 2>/dev/null |
         python3 -c 'import json,sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"]))' ;;
    webp) GLIMMORA_BENCH_WEBP=$2 taskset -c "$cpus" "$build/bench/bench_webp_decode" --benchmark_format=json \
            --benchmark_filter='LibwebpFit' 2>/dev/null |
          python3 -c 'import json,sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"]))' ;;
    png*) taskset -c "$cpus" "$build/bench/bench_png_floor" "$2" --benchmark_format=json \
            --benchmark_filter='BM_Libpng|BM_Ours/threads:1' 2>/dev/null |
          python3 -c 'import json,sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"]))' ;;
    *) echo - ;;
  esac
}

echo "pinned to processors $cpus ($threads threads for vips); $runs runs each"
: >results.txt
for f in "${formats[@]}"; do
  file=$f.$(extension "$f")
  [ -f "$file" ] || make_file "$f" "$file"
  hyperfine --warmup 2 --runs "$runs" --export-json "$f.json" \
    -n ours "taskset -c $cpus $tool render $file ours-$f.png --fit 1920 1080" \
    -n vips "taskset -c $cpus vipsthumbnail $file -s 1920x1080 -o vips-$f.png" >/dev/null
  echo "$f $(peak "$tool" render "$file" ours-$f.png --fit 1920 1080) $(peak vipsthumbnail "$file" -s 1920x1080 -o vips-$f.png) $(floor_of "$f" "$file")" >>results.txt
done

python3 - <<'PY'
import json, statistics
print(f"{'format':14} {'ours ms':>8} {'vips ms':>8} {'time':>6} {'ours MB':>8} {'vips MB':>8} {'memory':>7} {'floor ms':>9} {'ours/floor':>10}")
for line in open("results.txt"):
    f, ours_kb, vips_kb, floor = line.split()
    times = {r["command"]: statistics.median(r["times"]) * 1000 for r in json.load(open(f + ".json"))["results"]}
    o, v = times["ours"], times["vips"]
    om, vm = int(ours_kb) / 1024, int(vips_kb) / 1024
    floor_text = f"{float(floor):9.1f} {o / float(floor):10.2f}" if floor != "-" else f"{'-':>9} {'-':>10}"
    print(f"{f:14} {o:8.1f} {v:8.1f} {o / v:6.2f} {om:8.1f} {vm:8.1f} {om / vm:7.2f} {floor_text}")
PY
