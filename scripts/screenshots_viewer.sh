#!/usr/bin/env bash
# Screenshots of the whole viewer as a user sees it, under a private 1600 x 900 X server:
# the empty window, a photo, a portrait photo, a tiny picture, a long picture, a load error,
# full screen, the toolbar docked at the top, and a picture deleted before stepping onto it.
# Usage: scripts/screenshots_viewer.sh [build folder] [output folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/e2e}
out=${2:-$build/screenshots/viewer}
display=${GLIMMORA_SCREENSHOT_DISPLAY:-:61}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora >/dev/null
program="$build/stage/glimmora"

work=$(mktemp -d)
# Settings, logs and caches of the runs stay out of the real home folder.
export GLIMMORA_ROOT="$work/root"
xvfb=
viewer=
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -p "$out" "$work/pics" "$work/tiny" "$work/long" "$work/bad" "$work/gone" "$GLIMMORA_ROOT/data/Glimmora"

# The pictures, made reproducibly from the bundled sample photo.
sample="$build/stage/resources/sample/sample.jpg"
cp "$sample" "$work/pics/photo.jpg"
convert "$sample" -rotate 90 -quality 90 "$work/pics/portrait.jpg"
convert "$sample" -resize 48x32! "$work/tiny/tiny.png"
convert "$sample" -resize 900x1300! "$sample" -resize 900x1300! "$sample" -resize 900x1300! \
  "$sample" -resize 900x1300! -append -quality 90 "$work/long/long.jpg"
printf '\377\330\377\340 not really a picture' > "$work/bad/broken.jpg"
cp "$sample" "$work/gone/g1.jpg"
cp "$sample" "$work/gone/g2.jpg"

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb

config() {
  printf '[app]\nmouse_wheel_action=1\nshow_wheel_favorite=0\ndefault_viewer_start_tip=0\n%s' "${1:-}" \
    > "$GLIMMORA_ROOT/data/Glimmora/config.ini"
}

# Starts the viewer, waits until its window is mapped and the screen stops changing, runs the
# optional xdotool keys, waits again, and keeps the screen as $out/<name>.png.
shot() {
  local name=$1 keys=$2
  shift 2
  "$program" "$@" >/dev/null 2>&1 &
  viewer=$!
  # The main window is the visible one with a caption; the toolkit's helper windows have none.
  local window= id
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --pid "$viewer" --name "" 2>/dev/null); do
      [ -n "$(xdotool getwindowname "$id" 2>/dev/null)" ] && window=$id
    done
    [ -n "$window" ] && break
    sleep 0.05
  done
  settle
  if [ -n "${before_keys:-}" ]; then eval "$before_keys"; fi
  if [ -n "$keys" ]; then
    xdotool windowfocus --sync "$window" key $keys
    settle
  fi
  import -window root "$out/$name.png"
  echo "$out/$name.png: $(xdotool getwindowname "$window" 2>/dev/null || true)"
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  viewer=
}

settle() {
  local last= now=
  for _ in $(seq 60); do
    sleep 0.2
    now=$(import -window root rgb:- | md5sum)
    [ "$now" = "$last" ] && return
    last=$now
  done
}

config
shot 1_empty ""
shot 2_photo "" "$work/pics/photo.jpg"
shot 3_portrait "" "$work/pics/portrait.jpg"
shot 4_tiny "" "$work/tiny/tiny.png"
config 'long_image_mode=1
'
shot 5_long "" "$work/long/long.jpg"
config
shot 6_load_error "" "$work/bad/broken.jpg"
shot 7_full_screen "Return" "$work/pics/photo.jpg"
config 'toolbar_dock=0
'
shot 8_toolbar_top "" "$work/pics/photo.jpg"
config
before_keys='rm -f "$work/gone/g2.jpg"'
shot 9_missing_file "Right" "$work/gone/g1.jpg"
before_keys=
