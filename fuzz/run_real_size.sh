#!/usr/bin/env bash
# A real_size_fuzzer campaign under the memory cap, after fuzz/build.sh:
#   bash fuzz/run_real_size.sh [SECONDS [JOBS]]      (defaults: 600 s on 2 processes)
#   MAX_LEN=4096 bash fuzz/run_real_size.sh ...      only inputs up to 4 KB: far more runs a second,
#                                                    on the small files that claim huge pictures
# Seeds that are findings themselves (the bombs the readers do not yet refuse cheaply) are listed
# first and left out of the campaign, since every fork job that meets one ends there; mutations
# of the others find large claims again. Findings go to build/fuzz/findings_real_size/, and each
# is listed with the first frames of our code on its stack.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${OUT:-$ROOT/build/fuzz}
SECONDS_TOTAL=${1:-600}
JOBS=${2:-2}
MAX_LEN=${MAX_LEN:-0}
CAP=(-rss_limit_mb=350 -malloc_limit_mb=300 -timeout=30)
LEN=()
corpus=$OUT/corpus_real_size
if [ "$MAX_LEN" -gt 0 ]; then
  LEN=(-max_len="$MAX_LEN")
  corpus=$OUT/corpus_real_size_$MAX_LEN  # a corpus of its own: no input longer than the limit
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}
fuzzer=$OUT/real_size_fuzzer
findings=$OUT/findings_real_size
seeds=$OUT/seeds_real_size
usable=$OUT/seeds_real_size_usable
mkdir -p "$findings" "$corpus"
rm -rf "$usable"
mkdir -p "$usable"

# The first frames of our own code in a libFuzzer report.
frames() {
  grep -E '^\s+#[0-9]+ .* /.*/(src|fuzz)/[^ ]+\.(cpp|h):[0-9]+' "$1" |
    sed -E 's/^ *#[0-9]+ 0x[0-9a-f]+ in //; s/\(anonymous namespace\):://g' |
    awk '{
      name = $0; sub(/ [^ ]+$/, "", name); sub(/\(.*/, "", name)
      loc = $NF; sub(/^.*\/src\//, "src/", loc); sub(/^.*\/fuzz\//, "fuzz/", loc)
      line = name "  " loc
    }
    !seen[line]++ { print "      " line }' | head -n "${2:-4}" || true  # a report may have no frame of ours
}

# The format a file's first bytes name.
format_of() {
  case $(head -c 4 "$1" | od -An -tx1 | tr -d ' \n') in
    424d*) echo BMP ;; 00000100 | 00000200) echo ICO ;; 47494638) echo GIF ;; 89504e47) echo PNG ;;
    ffd8ff*) echo JPEG ;; 49492a00 | 4d4d002a) echo TIFF ;; 52494646) echo WebP ;; *) echo other ;;
  esac
}

# One input under the cap: the kind of finding (empty when none) and its stack. A single
# allocation over the cap is replayed without the resident cap, which would otherwise end the
# process before the allocating thread's stack is printed.
replay() {
  local input=$1 log=$2
  "$fuzzer" "${CAP[@]}" "$input" >"$log" 2>&1 || true
  if grep -q 'out-of-memory (malloc' "$log"; then
    "$fuzzer" -rss_limit_mb=0 -malloc_limit_mb=300 -timeout=30 "$input" >"$log" 2>&1 || true
  fi
  grep -m1 -oE 'ERROR: libFuzzer: [a-z-]+( \([^)]*\))?|ERROR: AddressSanitizer: [a-zA-Z-]+|runtime error: .*|ALARM: .*' "$log" || true
}

echo "== seeds that are findings already"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for s in "$seeds"/*; do
  if [ "$MAX_LEN" -gt 0 ] && [ "$(stat -c %s "$s")" -gt "$MAX_LEN" ]; then continue; fi
  kind=$(replay "$s" "$logs/seed.log")
  if [ -z "$kind" ]; then
    cp "$s" "$usable/"
  else
    echo "  $(basename "$s"): $kind"
    frames "$logs/seed.log" 2
  fi
done

echo "== campaign: $SECONDS_TOTAL s, $JOBS processes, from $(find "$usable" -type f | wc -l) seeds"
"$fuzzer" -fork="$JOBS" -ignore_ooms=1 -ignore_timeouts=1 -ignore_crashes=1 "${CAP[@]}" ${LEN[@]+"${LEN[@]}"} \
  -max_total_time="$SECONDS_TOTAL" -artifact_prefix="$findings/" "$corpus" "$usable" \
  >"$OUT/campaign_real_size.log" 2>&1 || true
grep -E '^#[0-9]+' "$OUT/campaign_real_size.log" | tail -n 1

echo "== findings in $findings"
for f in "$findings"/*; do
  [ -f "$f" ] || continue
  kind=$(replay "$f" "$logs/finding.log")
  echo "  $(basename "$f") ($(format_of "$f"), $(stat -c %s "$f") bytes): ${kind:-no failure on replay (slow units only took long)}"
  frames "$logs/finding.log" 4
done
