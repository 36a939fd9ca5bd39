#!/bin/sh
# Screenshots of the image view in each of its states (photo with both arrows, the left arrow
# hovered, zoomed, a tiny and a long picture, load error, missing file, saving tip, welcome
# screen), at 1x and at a 2x device pixel ratio, under a private X server.
# Usage: scripts/screenshots_image_view.sh [build folder] [output folder]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/screenshots}
out=${2:-$build/screenshots_image_view}
display=${GLIMMORA_SCREENSHOT_DISPLAY:-:58}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora_image_view_screenshots

Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT INT TERM
sleep 1
mkdir -p "$out"
export DISPLAY=$display QT_QPA_PLATFORM=xcb

shot() {  # shot <state> <file> [scale] [mouse x y]; at 2x the window is 800 x 450 logical
  if [ "${3:-1}" = 2 ]; then size="800 450"; else size="1600 900"; fi
  # shellcheck disable=SC2086
  QT_SCALE_FACTOR=${3:-1} "$build/tools/glimmora_image_view_screenshots" "$1" 4 $size >/dev/null &
  app=$!
  sleep 1.5
  if [ $# -ge 5 ]; then
    xdotool mousemove "$4" "$5" 2>/dev/null || true
    sleep 0.2
    xdotool mousemove "$(($4 + 2))" "$5" 2>/dev/null || true
  else
    xdotool mousemove 800 980 2>/dev/null || true
  fi
  sleep 1.2
  import -window root "$out/$2.png"
  wait $app || true
}

shot photo photo
shot photo photo_hover_left 1 20 450
shot zoomed zoomed
shot tiny tiny
shot long long
shot error error
shot missing missing
shot saving saving
shot welcome welcome
shot welcome welcome_hover_open 1 800 610
shot photo photo_2x 2 20 450
shot welcome welcome_2x 2
shot error error_2x 2
shot missing missing_2x 2
echo "screenshots in $out"
