#!/bin/sh
# Screenshots of every skinned dialog and menu, drawn over the dark canvas under a private
# X server, in one interface language (a language file of resources/locales, "de" or "de.ini";
# without one, the texts built into the program and the skins).
# Usage: scripts/screenshots_dialogs.sh [build folder] [output folder] [language]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/screenshots}
out=${2:-$build/screenshots}
language=${3:-}
display=${GLIMMORA_SCREENSHOT_DISPLAY:-:57}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora_dialog_screenshots

Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; [ -n "${GLIMMORA_ROOT:-}" ] && rm -rf "$GLIMMORA_ROOT"' EXIT INT TERM
sleep 1
mkdir -p "$out"
# settings and logs of the run stay out of the real home folder
GLIMMORA_ROOT=$(mktemp -d)
export GLIMMORA_ROOT
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tools/glimmora_dialog_screenshots" "$out" $language
# the whole screen as well, the way X shows it
DISPLAY=$display import -window root "$out/screen_last.png" 2>/dev/null || true
echo "screenshots in $out"
