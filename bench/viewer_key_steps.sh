#!/usr/bin/env bash
# One key press a second through a folder of different 12-megapixel photos: from the key to the
# next picture's final frame on screen (the screen's last change before it stays still for
# 400 ms), for glimmora and qimgv (with its preloader), each measured the same way on a private
# 1600 x 900 Xvfb screen with openbox by viewer_screen_watch (bench/viewer_stepping.cpp).
# Usage: bench/viewer_key_steps.sh [steps] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
steps=${1:-99}
build=${2:-$here/build/release}
display=${GLIMMORA_BENCH_DISPLAY:-:66}
watch="$build/bench/viewer_screen_watch"
for p in Xvfb openbox xdotool "$watch" "$build/stage/glimmora"; do
  command -v "$p" >/dev/null || { echo "missing $p (build first; peers: scripts/install-deps.sh --bench)" >&2; exit 1; }
done

# shellcheck source=bench/private_screen.sh
source "$(dirname "$0")/private_screen.sh"

# Reproducible photos, each one different: the sample generator at 4000 + 2i by 3000.
mkdir -p "$work/photos"
seq 0 "$steps" | xargs -P 6 -I{} sh -c 'n=$(printf %03d {}); "$0" --write-sample "$1/p$n.jpg" $((4000 + 2 * {})) 3000' \
  "$build/bench/bench_decode" "$work/photos"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" GLIMMORA_ROOT="$work/glimmora-root"

run_one() {
  local name=$1
  rm -rf "$work/home" "$GLIMMORA_ROOT"
  mkdir -p "$work/home" "$GLIMMORA_ROOT/data/Glimmora"
  printf '[app]\nlast_position=0_0_1600_900\nshow_wheel_favorite=0\nmouse_wheel_action=1\ndefault_viewer_start_tip=0\nview_folder_loop=0\n' \
    > "$GLIMMORA_ROOT/data/Glimmora/config.ini"
  case $name in
    glimmora) QT_QPA_PLATFORM=xcb "$build/stage/glimmora" "$work/photos/p000.jpg" >/dev/null 2>&1 & ;;
    qimgv) qimgv "$work/photos/p000.jpg" >/dev/null 2>&1 & ;;
  esac
  viewer=$!
  local window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$viewer" --name "" 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "$name: no window"; return; }
  sleep 3  # the first picture finished and the folder listed
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  echo "$name $("$watch" steps --count "$steps" --interval 1000 --settle 400 -- xdotool key Right | tail -1)"
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  viewer=
  # A tray the viewer started ends with its runtime folder.
  rm -rf "$GLIMMORA_ROOT"
}

programs=(glimmora)
command -v qimgv >/dev/null && programs+=(qimgv) || echo "qimgv not installed, left out"
for name in "${programs[@]}"; do run_one "$name"; done
