#!/usr/bin/env bash
# Holding Right in a folder of 200 photos (12 megapixels, every one different): pictures shown
# and frames painted per second, and every stall of the window thread of more than 50 ms, from
# the viewer's own trace (GLIMMORA_TRACE); distinct picture frames on screen per second from
# viewer_screen_watch (bench/viewer_stepping.cpp). Private 1600 x 900 Xvfb screen with openbox,
# key repeat 30 per second after 250 ms, as desktops commonly set it.
# Usage: bench/viewer_stepping.sh [hold seconds] [build folder] [photo folder to keep and reuse]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
hold=${1:-5}
build=${2:-$here/build/e2e}
photos=${3:-}
display=${GLIMMORA_BENCH_DISPLAY:-:64}
count=200

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora viewer_screen_watch bench_decode >/dev/null

screen_options="-ardelay 250 -arinterval 33"
# shellcheck source=bench/private_screen.sh
source "$(dirname "$0")/private_screen.sh"
# GLIMMORA_KEEP_TRACE=FILE keeps the whole trace for a closer look.
keep_trace() { [ -n "${GLIMMORA_KEEP_TRACE:-}" ] && cp "$work/trace.txt" "$GLIMMORA_KEEP_TRACE" || true; }

# Reproducible photos: the sample generator at 4000 + 2i by 3000, so each one differs.
[ -n "$photos" ] || photos="$work/photos"
mkdir -p "$photos"
if [ "$(ls "$photos" | wc -l)" -ne "$count" ]; then
  rm -f "$photos"/*.jpg
  seq 0 $((count - 1)) | xargs -P 4 -I{} sh -c \
    'printf -v _ 2>/dev/null; n=$(printf %03d {}); "$0" --write-sample "$1/p$n.jpg" $((4000 + 2 * {})) 3000' \
    "$build/bench/bench_decode" "$photos"
fi

export GLIMMORA_ROOT="$work/root" GLIMMORA_TRACE="$work/trace.txt"
mkdir -p "$GLIMMORA_ROOT/data/Glimmora"
printf '[app]\nlast_position=0_0_1600_900\nshow_wheel_favorite=0\nmouse_wheel_action=1\ndefault_viewer_start_tip=0\nview_folder_loop=0\n' \
  > "$GLIMMORA_ROOT/data/Glimmora/config.ini"
QT_QPA_PLATFORM=xcb "$build/stage/glimmora" "$photos/p000.jpg" >/dev/null 2>&1 &
viewer=$!

window=
for _ in $(seq 400); do
  window=$(viewer_window "$viewer")
  [ -n "$window" ] && grep -q "fit frame complete" "$GLIMMORA_TRACE" 2>/dev/null && break
  sleep 0.05
done
# The folder is collected in the background; stepping waits for it.
for _ in $(seq 200); do
  case $(xdotool getwindowname "$window") in *"1/$count"*) break ;; esac
  sleep 0.05
done
sleep 1
xdotool windowfocus --sync "$window"

before=$(wc -l < "$GLIMMORA_TRACE")
"$build/bench/viewer_screen_watch" frames --duration $((hold * 1000)) > "$work/frames.txt" &
watcher=$!
xdotool keydown Right
sleep "$hold"
xdotool keyup Right
released=$(wc -l < "$GLIMMORA_TRACE")
wait "$watcher"
sleep 2  # the last picture finishes
echo "caption after the hold: $(xdotool getwindowname "$window")"
echo "screen: $(cat "$work/frames.txt")"

tail -n +$((before + 1)) "$GLIMMORA_TRACE" > "$work/hold.txt"
# Key presses queued while the window thread was busy are still carried out after the release.
echo "pictures shown after the key was released: $(tail -n +$((released + 1)) "$GLIMMORA_TRACE" | grep -c ' picture shown ' || true)"
awk -v hold="$hold" '
  / picture shown / { if (!t0) t0 = $1; t1 = $1; shown++ }
  / first frame painted/ { painted++ }
  / fit frame complete/ { fit++ }
  / step / { steps++; ms = $3 + 0; total += ms; if (ms > slowest) slowest = ms; if (ms > 50) slow++ }
  / stall / { if ($6 <= 1) { stalls++; if ($3 > worst) worst = $3; list = list " " $3 }
              else { busy++; if ($3 > busiest) busiest = $3 } }
  END {
    span = (t1 - t0) / 1000; if (span <= 0) span = hold
    printf "trace: %d pictures shown in %.2f s (%.1f per s), %d first frames painted, %d complete fit frames\n",
           shown, span, shown / span, painted, fit
    printf "window-thread time per step (open to first frame painted): mean %.1f ms, longest %.1f ms, %d of %d above 50 ms\n",
           steps ? total / steps : 0, slowest, slow, steps
    printf "heartbeat gaps > 50 ms within at most one step: %d%s%s\n", stalls, stalls ? ", longest " worst " ms:" : "", list
    printf "heartbeat gaps > 50 ms spanning several steps (loop busy with queued keys, timers starved): %d, longest %d ms\n",
           busy, busiest
  }' "$work/hold.txt"
keep_trace
