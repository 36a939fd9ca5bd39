#!/usr/bin/env bash
# Regenerates docs/screenshot.png: the viewer showing the sample picture, under a private X server.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh" >/dev/null
stage="$here/build/release/stage"
root="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$root"' EXIT
sleep 1
DISPLAY="$display" GLIMMORA_ROOT="$root" QT_QPA_PLATFORM=xcb "$stage/glimmora" "$stage/resources/sample/sample.jpg" >/dev/null 2>&1 &
viewer=$!
sleep 3
# The default placement leaves a sixth of the width and a tenth of the height free on each side.
DISPLAY="$display" import -window root -crop 1068x720+266+90 +repage -strip "$here/docs/screenshot.png"
kill $viewer
