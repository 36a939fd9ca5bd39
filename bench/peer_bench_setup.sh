# The shared start of the benchmarks that run glimmora-tool beside peer programs on the
# 24-megapixel sample photo. Sourced (not run) with the script's arguments [BUILD_DIR] [WORK_DIR]
# and PEERS naming the peer programs it needs. Sets here, build, work, tool, bench, cpus,
# threads, convert, compare and photo; defines peak (a command's median peak RSS); exports every
# program's thread limit and GLIMMORA_ROOT; leaves the shell in the work folder, where the photo
# is made on first use.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)
work=${2:-$(mktemp -d /tmp/glimmora-bench-XXXXXX)}
tool=$build/stage/glimmora-tool
bench=$build/bench/bench_decode
cpus=${CPUS:-0-5}
# The distribution's ImageMagick, never a wrapper earlier on the path.
convert=/usr/bin/convert
compare=/usr/bin/compare

for p in "$tool" "$bench"; do [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }; done
for p in hyperfine $PEERS "$convert" "$compare" /usr/bin/time taskset python3; do
  command -v "$p" >/dev/null || { echo "missing $p (see BENCH_PACKAGES in scripts/install-deps.sh)" >&2; exit 1; }
done

# The peers' thread pools sized to the processors they may run on (not the whole machine's),
# so none of them is slowed by more threads than processors.
threads=$(taskset -c "$cpus" nproc)
export OMP_NUM_THREADS=$threads MAGICK_THREAD_LIMIT=$threads VIPS_CONCURRENCY=$threads

peak() {  # median peak RSS in KiB of 5 runs of the command, pinned like the timed runs
  for _ in 1 2 3 4 5; do
    /usr/bin/time -v taskset -c "$cpus" "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
  done | sort -n | sed -n 3p
}

mkdir -p "$work"
cd "$work"
# The tool's settings stay out of the user's home folder.
export GLIMMORA_ROOT=$work/root
mkdir -p "$GLIMMORA_ROOT"

photo=photo.jpg
[ -f $photo ] || "$bench" --write-sample $photo 6000 4000
