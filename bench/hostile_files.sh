#!/usr/bin/env bash
# Every file of the hostile sets (bombs and pictures cut short) fitted into 800 x 600 by
# glimmora-tool and by vipsthumbnail, side by side in one run: exit status, wall time and
# peak resident memory of each (/usr/bin/time -v), the slowest and largest of each program,
# and how many files each kept under 1 s and 300 MB.
#
# usage: bench/hostile_files.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release (it must have built make_hostile_files and the tool);
#   WORK_DIR to a fresh folder under /tmp.
# Environment: CPUS=0-5  the processors both programs are pinned to;
#              CAP_GB=8  the address space each run may take (the same for both), so that a
#                        program a file makes take tens of gigabytes fails instead of taking the
#                        machine down; such a run shows as an error at the cap.
# Needs: libvips-tools (vipsthumbnail), /usr/bin/time, taskset.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)
work=${2:-$(mktemp -d /tmp/glimmora-hostile-XXXXXX)}
tool=$build/stage/glimmora-tool
maker=$build/tests/make_hostile_files
cpus=${CPUS:-0-5}
cap_kb=$(( ${CAP_GB:-8} * 1024 * 1024 ))
for p in "$tool" "$maker"; do [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }; done
for p in vipsthumbnail /usr/bin/time taskset; do
  command -v "$p" >/dev/null || { echo "missing $p (see BENCH_PACKAGES in scripts/install-deps.sh)" >&2; exit 1; }
done
threads=$(taskset -c "$cpus" nproc)
export VIPS_CONCURRENCY=$threads
export GLIMMORA_ROOT=$work/root
mkdir -p "$GLIMMORA_ROOT"
"$maker" "$work/set"

# One run: prints "status seconds peak_mb".
measure() {
  local log=$work/time.log status
  set +e
  ( ulimit -v "$cap_kb"; exec taskset -c "$cpus" /usr/bin/time -v -o "$log" "$@" ) >/dev/null 2>&1
  status=$?
  set -e
  # A program killed by a signal: /usr/bin/time reports it in the log.
  if grep -q "Command terminated by signal" "$log"; then status="sig$(grep -o 'signal [0-9]*' "$log" | cut -d' ' -f2)"; fi
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2/1024}' "$log")
  echo "$status $wall $rss"
}

printf '%-34s %-9s | %-6s %8s %9s | %-6s %8s %9s\n' file expected ours s MB vips s MB
declare -A worst_s worst_mb within
for prog in ours vips; do worst_s[$prog]=0; worst_mb[$prog]=0; within[$prog]=0; done
count=0
while IFS=$'\t' read -r name expected; do
  files+=("bombs/$name|$expected")
done < "$work/set/bombs.tsv"
for f in "$work"/set/truncated/*; do files+=("truncated/$(basename "$f")|shown"); done
for entry in "${files[@]}"; do
  rel=${entry%|*} expected=${entry#*|}
  in=$work/set/$rel
  read -r os ot om < <(measure "$tool" render "$in" "$work/ours.png" --fit 800 600)
  read -r vs vt vm < <(measure vipsthumbnail "$in" -s 800x600 -o "$work/vips.png")
  printf '%-34s %-9s | %-6s %8.2f %9.1f | %-6s %8.2f %9.1f\n' "$rel" "$expected" "$os" "$ot" "$om" "$vs" "$vt" "$vm"
  count=$((count + 1))
  for prog in ours vips; do
    if [ $prog = ours ]; then t=$ot m=$om; else t=$vt m=$vm; fi
    awk -v a="$t" -v b="${worst_s[$prog]}" 'BEGIN { exit !(a > b) }' && worst_s[$prog]=$t
    awk -v a="$m" -v b="${worst_mb[$prog]}" 'BEGIN { exit !(a > b) }' && worst_mb[$prog]=$m
    awk -v a="$t" -v b="$m" 'BEGIN { exit !(a < 1.0 && b < 300) }' && within[$prog]=$((within[$prog] + 1))
  done
done
echo
for prog in ours vips; do
  echo "$prog: slowest ${worst_s[$prog]} s, largest ${worst_mb[$prog]} MB, ${within[$prog]}/$count files under 1 s and 300 MB"
done
