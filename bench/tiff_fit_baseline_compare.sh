#!/usr/bin/env bash
# TIFF fit to 1920 x 1080 before and after a change, in one run: a baseline glimmora-tool (say,
# main's, built in a second build folder), this build's, and vipsthumbnail, on files made from
# the same 24-megapixel photo; median time (hyperfine) and median peak memory of each, and the
# ratios to vips.
#
# usage: BASELINE_TOOL=/path/to/old/glimmora-tool bench/tiff_fit_baseline_compare.sh [BUILD_DIR] [WORK_DIR] [FORMAT...]
#   FORMAT: tiff_none tiff_lzw tiff_deflate tiff_tiled (all by default).
# Environment: CPUS=0-5 (the processors every program is pinned to), RUNS=11.
# Needs: hyperfine, libvips-tools, imagemagick, python3.
set -euo pipefail

runs=${RUNS:-11}
baseline=${BASELINE_TOOL:?set BASELINE_TOOL to the glimmora-tool to compare against}
PEERS=vipsthumbnail
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"
shift $(( $# > 2 ? 2 : $# ))
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(tiff_none tiff_lzw tiff_deflate tiff_tiled)

make_file() {
  case $1 in
    tiff_none) "$convert" "$photo" -compress none "$2" ;;
    tiff_lzw) "$convert" "$photo" -compress lzw "$2" ;;
    tiff_deflate) "$convert" "$photo" -compress zip "$2" ;;
    tiff_tiled) "$convert" "$photo" -compress lzw -define tiff:tile-geometry=256x256 "$2" ;;
    *) echo "unknown format $1" >&2; exit 2 ;;
  esac
}

echo "pinned to processors $cpus ($threads threads for vips); $runs runs each"
: >baseline-results.txt
for f in "${formats[@]}"; do
  [ -f "$f.tif" ] || make_file "$f" "$f.tif"
  hyperfine --warmup 2 --runs "$runs" -N --export-json "$f-baseline.json" \
    -n old "taskset -c $cpus $baseline render $f.tif old-$f.png --fit 1920 1080" \
    -n new "taskset -c $cpus $tool render $f.tif new-$f.png --fit 1920 1080" \
    -n vips "taskset -c $cpus vipsthumbnail $f.tif -s 1920x1080 -o vips-$f.png" >/dev/null
  echo "$f $(peak "$baseline" render "$f.tif" old-$f.png --fit 1920 1080)" \
       "$(peak "$tool" render "$f.tif" new-$f.png --fit 1920 1080)" \
       "$(peak vipsthumbnail "$f.tif" -s 1920x1080 -o vips-$f.png)" >>baseline-results.txt
done

python3 - <<'PY'
import json, statistics
print(f"{'format':13} {'old ms':>7} {'new ms':>7} {'vips ms':>8} {'old/v':>6} {'new/v':>6} "
      f"{'old MB':>7} {'new MB':>7} {'vips MB':>8} {'old/v':>6} {'new/v':>6}")
for line in open("baseline-results.txt"):
    f, old_kb, new_kb, vips_kb = line.split()
    t = {r["command"]: statistics.median(r["times"]) * 1000 for r in json.load(open(f + "-baseline.json"))["results"]}
    o, n, v = int(old_kb) / 1024, int(new_kb) / 1024, int(vips_kb) / 1024
    print(f"{f:13} {t['old']:7.1f} {t['new']:7.1f} {t['vips']:8.1f} {t['old'] / t['vips']:6.2f} {t['new'] / t['vips']:6.2f} "
          f"{o:7.1f} {n:7.1f} {v:8.1f} {o / v:6.2f} {n / v:6.2f}")
PY
