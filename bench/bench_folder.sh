#!/usr/bin/env bash
# Time to the sorted list of a folder of 10 000 pictures with mixed names (plus some other
# files), against `ls -v` on the same folder in the same run:
#   - in-process: Google Benchmark of the collector and of the folder list up to its report;
#   - whole program: hyperfine of `ls -v` against one listing through the folder list.
#
# usage: bench/bench_folder.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR (kept) to a fresh folder under /tmp (removed).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
if [ $# -ge 2 ]; then
  work=$2
else
  work=$(mktemp -d /tmp/glimmora-bench-folder-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
bench=$build/bench/bench_folder
[ -x "$bench" ] || { echo "missing $bench: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "missing hyperfine" >&2; exit 1; }

export GLIMMORA_ROOT=$work/root
mkdir -p "$GLIMMORA_ROOT"
pics=$work/pics
[ -d "$pics" ] || "$bench" --make-folder "$pics"
echo "folder: $pics, $(ls -U "$pics" | wc -l) entries"

# In-process figures (the benchmark makes its own copy of the same folder under /tmp).
"$bench" --benchmark_filter='Collect|FolderList|Sort' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Whole program, warm cache, output discarded by hyperfine. The third line is the start-up and
# exit of our program alone (a folder that does not exist), to tell it apart from the listing.
hyperfine --warmup 3 --runs 30 -N -i \
  "ls -v $pics" \
  "$bench --list $pics/IMG_0042.jpg" \
  "$bench --list $work/none/x.jpg"
