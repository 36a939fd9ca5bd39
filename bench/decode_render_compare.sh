#!/usr/bin/env bash
# Whole-program figures for fitting a 24-megapixel baseline JPEG into 1920 x 1080:
# glimmora-tool against vipsthumbnail and ImageMagick's thumbnail path, in one run on the same
# file. Reports for each program the wall time (hyperfine: median, min, max), the peak memory
# (/usr/bin/time -v, median of several runs), the PSNR against a careful reference (full
# decode, Lanczos downscale to the same size) and the size of the PNG written; then the ratio
# of glimmora-tool's median to the fastest peer's.
#
# usage: bench/decode_render_compare.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR to a fresh folder under /tmp.
# Environment:
#   CPUS=0-5        the processors every program is pinned to (taskset), the same for all
#   RUNS=30         timed runs per program (after 3 warm-up runs)
#   BASELINE_TOOL=  another glimmora-tool (an older build) to measure in the same run
# Needs: hyperfine, libvips-tools (vipsthumbnail), imagemagick (convert, compare), python3.
set -euo pipefail

runs=${RUNS:-30}
baseline=${BASELINE_TOOL:-}
PEERS=vipsthumbnail
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"
echo "photo: $(md5sum $photo | cut -d' ' -f1)  $(stat -c %s $photo) bytes, 6000x4000 baseline 4:2:0 q90"

"$tool" render $photo ours.png --fit 1920 1080
read -r w h < <(/usr/bin/identify -format '%w %h\n' ours.png)
echo "fitted size: ${w}x${h}; pinned to processors $cpus ($threads threads for the peers); $runs runs each"

# Careful reference: the whole picture decoded, then a Lanczos reduction to the same size.
[ -f reference.png ] || "$convert" $photo -filter Lanczos -resize "${w}x${h}!" reference.png

names=(glimmora-tool vipsthumbnail imagemagick)
outputs=(ours.png vips.png magick.png)
commands=("$tool render $photo ours.png --fit 1920 1080"
          "vipsthumbnail $photo -s 1920x1080 -o vips.png"
          "$convert -define jpeg:size=3840x2160 $photo -thumbnail 1920x1080 magick.png")
if [ -n "$baseline" ]; then
  names+=(glimmora-tool-baseline)
  outputs+=(baseline.png)
  commands+=("$baseline render $photo baseline.png --fit 1920 1080")
fi

args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "taskset -c $cpus ${commands[$i]}"); done
hyperfine --warmup 3 --runs "$runs" --export-json times.json "${args[@]}" >/dev/null

psnr() { "$compare" -metric PSNR "$1" reference.png null: 2>&1 || true; }
: >figures.txt
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086
  echo "${names[$i]} $(psnr "${outputs[$i]}") $(peak ${commands[$i]}) $(stat -c %s "${outputs[$i]}")" >>figures.txt
done

python3 - "$w" "$h" <<'EOF'
import json, statistics, sys
times = {r["command"]: r["times"] for r in json.load(open("times.json"))["results"]}
figures = {}
for line in open("figures.txt"):
    name, psnr, rss, size = line.split()
    figures[name] = (psnr, int(rss), int(size))
print("| program | time median (ms) | min-max (ms) | peak RSS (KiB) | PSNR vs reference (dB) | PNG bytes |")
print("|---|---|---|---|---|---|")
medians = {}
for name, t in times.items():
    medians[name] = statistics.median(t) * 1000
    psnr, rss, size = figures[name]
    print(f"| {name} | {medians[name]:.1f} | {min(t) * 1000:.1f}-{max(t) * 1000:.1f} | {rss} | {psnr} | {size} |")
peers = [medians[n] for n in ("vipsthumbnail", "imagemagick")]
print(f"\nratio glimmora-tool / fastest peer: {medians['glimmora-tool'] / min(peers):.2f} (goal <= 0.5)")
full = 6000 * 4000 * 4 // 1024
print(f"peak RSS of glimmora-tool: {figures['glimmora-tool'][1]} KiB; a full 32-bit decode's pixels alone: "
      f"{full} KiB (goal < {full // 4} KiB)")
EOF
echo "tool start-up only (glimmora-tool info): $(peak "$tool" info $photo) KiB peak RSS"
echo "full-size 32-bit decode (bench_decode --full-decode): $(peak "$bench" --full-decode $photo) KiB peak RSS"
