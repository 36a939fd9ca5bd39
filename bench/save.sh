#!/usr/bin/env bash
# Whole-program figures for saving a 24-megapixel photo (6000 x 4000 baseline JPEG) as PNG and
# as JPEG at quality 90: glimmora-tool save against vips (copy / jpegsave --Q 90) and
# ImageMagick's convert, in one run on the same file. Reports for each program the wall time
# (hyperfine: median, min, max), the peak memory (/usr/bin/time -v, median of 5 runs), the
# size written and, for JPEG, the PSNR against the input; then glimmora-tool's ratios to vips.
#
# usage: bench/save.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR to a fresh folder under /tmp.
# Environment:
#   CPUS=0-5   the processors every program is pinned to (taskset), the same for all
#   RUNS=15    timed runs per program (after 2 warm-up runs)
# Needs: hyperfine, libvips-tools (vips), imagemagick (convert, compare), python3.
set -euo pipefail

runs=${RUNS:-15}
PEERS=vips
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"
echo "photo: $(md5sum $photo | cut -d' ' -f1)  $(stat -c %s $photo) bytes, 6000x4000 baseline JPEG"
echo "pinned to processors $cpus ($threads threads); $runs runs each"

# name | output | command (the output is removed before every run: the tool writes new files only)
rows=(
  "glimmora-png|ours.png|$tool save $photo ours.png"
  "vips-png|vips.png|vips copy $photo vips.png"
  "imagemagick-png|magick.png|$convert $photo magick.png"
  "glimmora-jpeg|ours.jpg|$tool save $photo ours.jpg --quality 90"
  "vips-jpeg|vips.jpg|vips jpegsave $photo vips.jpg --Q 90"
  "imagemagick-jpeg|magick.jpg|$convert $photo -quality 90 magick.jpg"
)

args=()
for row in "${rows[@]}"; do
  IFS='|' read -r name output command <<<"$row"
  args+=(-n "$name" --prepare "rm -f $output" "taskset -c $cpus $command")
done
hyperfine --warmup 2 --runs "$runs" --export-json times.json "${args[@]}" >/dev/null

peak() {  # median peak RSS in KiB of 5 runs; $1 is the output to remove first
  local output=$1
  shift
  for _ in 1 2 3 4 5; do
    rm -f "$output"
    /usr/bin/time -v taskset -c "$cpus" "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
  done | sort -n | sed -n 3p
}
psnr() {
  case $1 in *.jpg) "$compare" -metric PSNR "$1" $photo null: 2>&1 || true ;; *) echo "-" ;; esac
}

: >figures.txt
for row in "${rows[@]}"; do
  IFS='|' read -r name output command <<<"$row"
  # shellcheck disable=SC2086
  rss=$(peak "$output" $command)
  echo "$name $rss $(stat -c %s "$output") $(psnr "$output")" >>figures.txt
done

python3 - <<'PY'
import json, statistics
times = {r["command"]: r["times"] for r in json.load(open("times.json"))["results"]}
figures = {}
for line in open("figures.txt"):
    name, rss, size, psnr = line.split()
    figures[name] = (int(rss), int(size), psnr)
print("| program | time median (ms) | min-max (ms) | peak RSS (KiB) | bytes written | PSNR vs input (dB) |")
print("|---|---|---|---|---|---|")
medians = {}
for name, t in times.items():
    medians[name] = statistics.median(t) * 1000
    rss, size, psnr = figures[name]
    print(f"| {name} | {medians[name]:.1f} | {min(t) * 1000:.1f}-{max(t) * 1000:.1f} | {rss} | {size} | {psnr} |")
print()
for kind in ("png", "jpeg"):
    ours, vips = f"glimmora-{kind}", f"vips-{kind}"
    print(f"{kind}: time ratio glimmora / vips {medians[ours] / medians[vips]:.2f}, "
          f"peak RSS ratio {figures[ours][0] / figures[vips][0]:.2f} (goal: both <= 1)")
PY
