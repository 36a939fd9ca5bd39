#!/usr/bin/env bash
# How long the window thread is held at a time: start-up on a 24-megapixel JPEG, steps through
# different 12-megapixel JPEGs one key press a second, and resizes of the window, each phase's
# longest gap in the viewer's own heartbeat, beating every 2 ms here (GLIMMORA_TRACE with
# GLIMMORA_TRACE_BEAT_MS and GLIMMORA_TRACE_STALL_MS). A gap of G ms means the thread was held for
# between G - 2 and G ms; the goal is no hold over 16 ms, so no gap over 18 ms. Start-up counts from the heartbeat's start (the window thread's first
# traced step) to the complete fit frame. Private 1600 x 900 Xvfb screen with openbox.
# Usage: bench/window_thread_holds.sh [steps] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
steps=${1:-10}
build=${2:-$here/build/release}
display=${GLIMMORA_BENCH_DISPLAY:-:65}
for p in Xvfb openbox xdotool; do command -v "$p" >/dev/null || { echo "missing $p" >&2; exit 1; }; done
[ -x "$build/stage/glimmora" ] && [ -x "$build/bench/bench_decode" ] || { echo "build first" >&2; exit 1; }

# shellcheck source=bench/private_screen.sh
source "$(dirname "$0")/private_screen.sh"

mkdir -p "$work/photos"
"$build/bench/bench_decode" --write-sample "$work/photos/p000.jpg" 6000 4000
for i in $(seq 1 "$steps"); do
  "$build/bench/bench_decode" --write-sample "$work/photos/p$(printf %03d "$i").jpg" $((4000 + 2 * i)) 3000
done


trace="$work/trace.txt"
export GLIMMORA_ROOT="$work/root" GLIMMORA_TRACE="$trace" GLIMMORA_TRACE_BEAT_MS=2 GLIMMORA_TRACE_STALL_MS=4
mkdir -p "$GLIMMORA_ROOT/data/Glimmora"
printf '[app]\nlast_position=100_50_1300_850\nshow_wheel_favorite=0\nmouse_wheel_action=1\ndefault_viewer_start_tip=0\nview_folder_loop=0\n' \
  > "$GLIMMORA_ROOT/data/Glimmora/config.ini"
QT_QPA_PLATFORM=xcb "$build/stage/glimmora" "$work/photos/p000.jpg" >/dev/null 2>&1 &
viewer=$!

window=
for _ in $(seq 400); do
  window=$(viewer_window "$viewer")
  [ -n "$window" ] && grep -q "fit frame complete" "$trace" 2>/dev/null && break
  sleep 0.05
done
[ -n "$window" ] || { echo "no viewer window" >&2; exit 1; }
sleep 1
mark() { echo "$(wc -l < "$trace") $1"; }
marks=("$(mark startup)")
xdotool windowfocus --sync "$window"
for _ in $(seq 1 "$steps"); do xdotool key Right; sleep 1; done
marks+=("$(mark steps)")
for size in "1000 700" "1400 860" "800 600" "1500 880" "1200 800"; do
  # shellcheck disable=SC2086
  xdotool windowsize "$window" $size
  sleep 1
done
marks+=("$(mark resizes)")

printf '%s\n' "${marks[@]}" > "$work/marks.txt"
python3 - "$trace" "$work/marks.txt" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
start = 0
print(f"{'phase':10} {'longest gap ms':>15} {'gaps > 18 ms':>13} {'pictures shown':>15}")
for mark in open(sys.argv[2]):
    end, phase = mark.split()
    end = int(end)
    gaps = [int(l.split()[2]) for l in lines[start:end] if l.split()[1:2] == ["stall"]]
    shown = sum(" picture shown " in l for l in lines[start:end])
    print(f"{phase:10} {max(gaps, default=0):15d} {sum(g > 18 for g in gaps):13d} {shown:15d}")
    start = end
PY
