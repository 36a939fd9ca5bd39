#!/usr/bin/env bash
# Start-up to picture: from starting a viewer on a 24-megapixel JPEG to (1) the first frame of
# the picture on screen and (2) the full-quality fit frame (the screen stops changing), for
# glimmora and the peers feh, eog and qimgv, measured the same way on a private 1600 x 900 Xvfb
# screen by viewer_screen_watch (bench/viewer_stepping.cpp). The programs alternate, in a
# rotating order, within each round. Peers that are not installed are left out
# (scripts/install-deps.sh --bench installs them).
# Usage: bench/viewer_startup.sh [rounds] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-7}
build=${2:-$here/build/e2e}
display=${GLIMMORA_BENCH_DISPLAY:-:63}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora viewer_screen_watch bench_decode >/dev/null
watch="$build/bench/viewer_screen_watch"

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The same photo bytes on every machine, alone in its folder.
mkdir -p "$work/photo" "$work/home"
photo="$work/photo/photo24.jpg"
"$build/bench/bench_decode" --write-sample "$photo" 6000 4000

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display
# Every program gets a throw-away home: no settings, caches or thumbnails of earlier runs.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" GLIMMORA_ROOT="$work/glimmora-root"

glimmora_config() {
  rm -rf "$GLIMMORA_ROOT"
  mkdir -p "$GLIMMORA_ROOT/data/Glimmora"
  printf '[app]\nlast_position=0_0_1600_900\nshow_wheel_favorite=0\nmouse_wheel_action=1\ndefault_viewer_start_tip=0\n' \
    > "$GLIMMORA_ROOT/data/Glimmora/config.ini"
}

programs=(glimmora)
for peer in feh eog qimgv; do
  if command -v "$peer" >/dev/null; then programs+=("$peer"); else echo "not installed, left out: $peer"; fi
done

run_one() {
  local name=$1
  rm -rf "$work/home"
  mkdir -p "$work/home"
  case $name in
    glimmora) glimmora_config
              QT_QPA_PLATFORM=xcb "$watch" start -- "$build/stage/glimmora" "$photo" 2>/dev/null ;;
    feh) "$watch" start -- feh -g 1600x900 --scale-down "$photo" 2>/dev/null ;;
    eog) "$watch" start -- eog "$photo" 2>/dev/null ;;
    qimgv) "$watch" start -- qimgv "$photo" 2>/dev/null ;;
  esac | grep '^first_ms=' || echo "first_ms=-1 full_ms=-1"
}

results="$work/results.txt"
: > "$results"
count=${#programs[@]}
for round in $(seq "$rounds"); do
  for i in $(seq 0 $((count - 1))); do
    name=${programs[$(((i + round) % count))]}
    line=$(run_one "$name")
    echo "round $round $name $line"
    echo "$name $line" >> "$results"
  done
done

echo
echo "program     first frame ms (mean ± sd)   full fit frame ms (mean ± sd)   first/glimmora  full/glimmora"
awk '
  { split($2, a, "="); split($3, b, "="); if (a[2] < 0) { failed[$1]++; next }
    n[$1]++; f[$1] += a[2]; ff[$1] += a[2] * a[2]; q[$1] += b[2]; qq[$1] += b[2] * b[2]; order[$1] = 1 }
  END {
    for (p in n) { mf[p] = f[p] / n[p]; mq[p] = q[p] / n[p];
                   sf[p] = sqrt(ff[p] / n[p] - mf[p] * mf[p]); sq[p] = sqrt(qq[p] / n[p] - mq[p] * mq[p]) }
    for (p in n)
      printf "%-10s  %8.1f ± %-6.1f (n=%d)        %8.1f ± %-6.1f              %6.2f          %6.2f\n",
             p, mf[p], sf[p], n[p], mq[p], sq[p], mf[p] / mf["glimmora"], mq[p] / mq["glimmora"]
    for (p in failed) printf "%-10s  no picture seen in %d runs\n", p, failed[p]
  }' "$results" | sort
