#!/bin/sh
# Screenshots of the toolbar, the menu bar button and the logos under a private X server, at
# 1x and at 2x (QT_SCALE_FACTOR=2). Usage: scripts/screenshots_toolbar.sh [build folder] [output folder]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/toolbar}
out=${2:-$build/screenshots}
display=${GLIMMORA_SCREENSHOT_DISPLAY:-:59}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora_toolbar_screenshots

# The program reads resources/ and locales/ beside itself: run it from a folder that links
# to the staged ones. Settings and logs of the run stay out of the real home folder.
run=$(mktemp -d)
GLIMMORA_ROOT=$(mktemp -d)
export GLIMMORA_ROOT
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$run" "$GLIMMORA_ROOT"
}
trap cleanup EXIT INT TERM
cp "$build/tools/glimmora_toolbar_screenshots" "$run/"
ln -s "$build/stage/resources" "$run/resources"
ln -s "$build/stage/locales" "$run/locales"
mkdir -p "$out"

for scale in 1 2; do
  width=$((1600 * scale + 16))
  height=$((400 * scale))
  Xvfb "$display" -screen 0 ${width}x${height}x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$run/glimmora_toolbar_screenshots" 4000 &
  viewer=$!
  sleep 2.5
  DISPLAY=$display import -window root "$out/toolbar_${scale}x.png"
  wait "$viewer" || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
echo "screenshots in $out"
