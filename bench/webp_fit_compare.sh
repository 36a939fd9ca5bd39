#!/usr/bin/env bash
# Whole-program figures for fitting a 16-megapixel still WebP (lossy, opaque) into 1920 x 1080:
# glimmora-tool against vipsthumbnail, in one run on the same file, every program pinned to the
# same processors. Prints each program's wall time (hyperfine: median, min, max), its median
# peak RSS of 5 runs (/usr/bin/time -v), then glimmora-tool's time and memory over vipsthumbnail's.
#
# usage: bench/webp_fit_compare.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR to a fresh folder under /tmp.
# Environment:
#   CPUS=0-5        the processors every program is pinned to (taskset), the same for all
#   RUNS=20         timed runs per program (after 3 warm-up runs)
#   BASELINE_TOOL=  another glimmora-tool (an older build) to measure in the same run
# Needs: hyperfine, libvips-tools (vips, vipsthumbnail), imagemagick (identify), python3.
set -euo pipefail

runs=${RUNS:-20}
baseline=${BASELINE_TOOL:-}
PEERS="vipsthumbnail vips"
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"

picture=photo16.webp
if [ ! -f $picture ]; then
  "$bench" --write-sample photo16.jpg 4896 3264
  vips copy photo16.jpg "$picture[Q=85]"
fi
echo "picture: $(md5sum $picture | cut -d' ' -f1)  $(stat -c %s $picture) bytes, 4896x3264 lossy WebP q85"

"$tool" render $picture ours.png --fit 1920 1080
read -r w h < <(/usr/bin/identify -format '%w %h\n' ours.png)
echo "fitted size: ${w}x${h}; pinned to processors $cpus ($threads threads for the peers); $runs runs each"

names=(glimmora-tool vipsthumbnail)
commands=("$tool render $picture ours.png --fit 1920 1080"
          "vipsthumbnail $picture -s 1920x1080 -o vips.png")
if [ -n "$baseline" ]; then
  names+=(glimmora-tool-baseline)
  commands+=("$baseline render $picture baseline.png --fit 1920 1080")
fi

args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "taskset -c $cpus ${commands[$i]}"); done
hyperfine -N --warmup 3 --runs "$runs" --export-json times.json "${args[@]}" >/dev/null

: >figures.txt
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086
  echo "${names[$i]} $(peak ${commands[$i]})" >>figures.txt
done

python3 - <<'PY'
import json, statistics
times = {r["command"]: r["times"] for r in json.load(open("times.json"))["results"]}
figures = {}
for line in open("figures.txt"):
    name, rss = line.split()
    figures[name] = int(rss)
print("| program | time median (ms) | min-max (ms) | peak RSS (KiB) |")
print("|---|---|---|---|")
medians = {}
for name, t in times.items():
    medians[name] = statistics.median(t) * 1000
    print(f"| {name} | {medians[name]:.1f} | {min(t) * 1000:.1f}-{max(t) * 1000:.1f} | {figures[name]} |")
for name in medians:
    if name == "vipsthumbnail":
        continue
    print(f"{name} / vipsthumbnail: time {medians[name] / medians['vipsthumbnail']:.2f} (goal <= 0.5), "
          f"peak RSS {figures[name] / figures['vipsthumbnail']:.2f} (goal <= 1)")
PY
