#!/usr/bin/env bash
# Start-up to picture: from starting a viewer on a photo to (1) the first frame of the picture on
# screen (the whole picture at whatever quality) and (2) the full-quality fit frame (the screen
# stops changing), for glimmora and the peers feh, nsxiv, eog and qimgv, measured the same way by
# viewer_screen_watch (bench/viewer_stepping.cpp) on a private 1600 x 900 Xvfb screen with openbox
# and a private session bus, as on a user's desktop. Formats (FORMATS="..." or the arguments after
# the build folder; all by default):
#   jpeg      24 MP baseline JPEG (the bench_decode sample photo)
#   jpegprog  the same photo as a progressive JPEG (jpegtran -progressive)
#   png       the same photo as an RGB PNG, zlib level 6
#   webp      the photo resized to 4896 x 3264 (16 MP), WebP quality 90
# Warm by default (one untimed run of each program first); COLD=1 drops the page cache before
# every run, so the program's libraries and the picture both come from disk. The programs
# alternate, in a rotating order, within each round. Peers that are not installed, or that show
# nothing for a format, are left out (scripts/install-deps.sh --bench installs them).
# SHOTS=DIR keeps each program's first and full frame of its untimed run as PNG for a look.
# Usage: [COLD=1] [SHOTS=DIR] bench/viewer_startup.sh [rounds] [build folder] [format...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-7}
build=${2:-$here/build/e2e}
if [ $# -gt 2 ]; then formats=("${@:3}"); else read -ra formats <<< "${FORMATS:-jpeg jpegprog png webp}"; fi
display=${GLIMMORA_BENCH_DISPLAY:-:63}
cold=${COLD:-0}
shots=${SHOTS:-}
for f in "${formats[@]}"; do
  case $f in jpeg | jpegprog | png | webp) ;; *) echo "unknown format $f (jpeg jpegprog png webp)" >&2; exit 2 ;; esac
done
for p in Xvfb openbox xdotool dbus-daemon jpegtran convert; do
  command -v "$p" >/dev/null || { echo "missing $p (scripts/install-deps.sh)" >&2; exit 1; }
done
drop_caches() { sync && echo 3 > /proc/sys/vm/drop_caches; }
if [ "$cold" = 1 ] && ! drop_caches 2>/dev/null; then
  echo "COLD=1 needs to write /proc/sys/vm/drop_caches (root, writable /proc/sys): cannot, stopping" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target glimmora viewer_screen_watch bench_decode >/dev/null
watch="$build/bench/viewer_screen_watch"

# shellcheck source=bench/private_screen.sh
source "$(dirname "$0")/private_screen.sh"
# A session bus, as every desktop has: without one GLib and Qt programs look for it and wait.
bus_address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3> "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$bus_address
trap 'kill "$(cat "$work/bus.pid")" 2>/dev/null || true; cleanup' EXIT INT TERM

# The same photo bytes on every machine, each file alone in its folder.
mkdir -p "$work/jpeg" "$work/jpegprog" "$work/png" "$work/webp"
"$build/bench/bench_decode" --write-sample "$work/jpeg/photo24.jpg" 6000 4000 >/dev/null
picture() {
  case $1 in
    jpeg) echo "$work/jpeg/photo24.jpg" ;;
    jpegprog) echo "$work/jpegprog/photo24-progressive.jpg" ;;
    png) echo "$work/png/photo24.png" ;;
    webp) echo "$work/webp/photo16.webp" ;;
  esac
}
for f in "${formats[@]}"; do
  out=$(picture "$f")
  case $f in
    jpegprog) jpegtran -progressive -copy all -outfile "$out" "$work/jpeg/photo24.jpg" ;;
    png) convert "$work/jpeg/photo24.jpg" -define png:compression-level=6 "PNG24:$out" ;;
    webp) convert "$work/jpeg/photo24.jpg" -resize 4896x3264 -quality 90 "WEBP:$out" ;;
  esac
  echo "$f: $(identify -format '%wx%h %[interlace]' "$out" 2>/dev/null), $(($(stat -c %s "$out") / 1024)) KiB"
done

# Every program gets a throw-away home: no settings, caches or thumbnails of earlier runs.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" GLIMMORA_ROOT="$work/glimmora-root"

glimmora_config() {
  rm -rf "$GLIMMORA_ROOT"
  mkdir -p "$GLIMMORA_ROOT/data/Glimmora"
  printf '[app]\nlast_position=0_0_1600_900\nshow_wheel_favorite=0\nmouse_wheel_action=1\ndefault_viewer_start_tip=0\n' \
    > "$GLIMMORA_ROOT/data/Glimmora/config.ini"
}

installed=(glimmora)
for peer in feh nsxiv eog qimgv; do
  if command -v "$peer" >/dev/null; then installed+=("$peer"); else echo "not installed, left out: $peer"; fi
done

# run_one PROGRAM PICTURE [watcher options...]: one start-up, prints the watcher's line.
run_one() {
  local name=$1 photo=$2
  shift 2
  rm -rf "${work:?}/home"
  mkdir -p "$work/home"
  [ "$name" = glimmora ] && glimmora_config
  [ "$cold" = 1 ] && drop_caches
  local line
  line=$(
    case $name in
      # Each fits the picture to its window: feh and nsxiv scale down to fit their 1600 x 900
      # window (feh only with --scale-down), eog and qimgv fit the picture to their own window.
      glimmora) QT_QPA_PLATFORM=xcb "$watch" start "$@" -- "$build/stage/glimmora" "$photo" ;;
      feh) "$watch" start "$@" -- feh -g 1600x900 --scale-down "$photo" ;;
      nsxiv) "$watch" start "$@" -- nsxiv -g 1600x900 "$photo" ;;
      eog) "$watch" start "$@" -- eog "$photo" ;;
      qimgv) "$watch" start "$@" -- qimgv "$photo" ;;
    esac 2>/dev/null | grep '^first_ms='
  ) || true
  echo "${line:-first_ms=-1 full_ms=-1}"
}

# The untimed run of each program on each format: warms the caches (unless COLD), leaves out a
# program that shows nothing, and with SHOTS keeps what the first and the full frame looked like.
declare -A programs
[ -n "$shots" ] && mkdir -p "$shots"
for f in "${formats[@]}"; do
  photo=$(picture "$f")
  programs[$f]=
  for name in "${installed[@]}"; do
    options=()
    if [ -n "$shots" ]; then
      rm -rf "$work/frames"
      mkdir -p "$work/frames"
      options=(--frames "$work/frames")
    fi
    line=$(run_one "$name" "$photo" "${options[@]}")
    case $line in
      first_ms=-1*) echo "$f: $name shows no picture, left out for this format"; continue ;;
    esac
    programs[$f]+="$name "
    if [ -n "$shots" ]; then
      for which in first full; do
        index=$(sed -n "s/.* ${which}_frame=\([0-9]*\).*/\1/p" <<< "$line")
        convert "$work/frames/frame-$index.ppm" "$shots/$f-$name-$which.png"
      done
      echo "$f: $name untimed: $line"
    fi
  done
done

results="$work/results.txt"
: > "$results"
for f in "${formats[@]}"; do
  photo=$(picture "$f")
  read -ra list <<< "${programs[$f]}"
  count=${#list[@]}
  [ "$count" -gt 0 ] || continue
  for round in $(seq "$rounds"); do
    for i in $(seq 0 $((count - 1))); do
      name=${list[$(((i + round) % count))]}
      line=$(run_one "$name" "$photo")
      echo "$f round $round $name $line"
      echo "$f $name $line" >> "$results"
    done
  done
done

echo
echo "caches: $([ "$cold" = 1 ] && echo "cold (page cache dropped before every run)" || echo warm), $rounds rounds"
for f in "${formats[@]}"; do
  case $f in jpeg | jpegprog) goal=0.5 ;; *) goal=0.67 ;; esac
  awk -v format="$f" -v goal="$goal" '
    $1 != format { next }
    { split($3, a, "="); split($4, b, "="); name = $2
      if (!(name in seen)) { seen[name] = 1; order[++names] = name }
      if (a[2] < 0) { failed[name]++; next }
      n[name]++; f[name] += a[2]; ff[name] += a[2] * a[2]; q[name] += b[2]; qq[name] += b[2] * b[2] }
    END {
      for (p in n) { mf[p] = f[p] / n[p]; mq[p] = q[p] / n[p]
                     sf[p] = sqrt(ff[p] / n[p] - mf[p] * mf[p]); sq[p] = sqrt(qq[p] / n[p] - mq[p] * mq[p]) }
      printf "\n%s\nprogram     first frame ms (mean ± sd)    full fit frame ms (mean ± sd)   glimmora first/this  glimmora full/this\n", format
      for (i = 1; i <= names; i++) {
        p = order[i]
        if (!(p in n)) { printf "%-10s  no picture seen in %d runs\n", p, failed[p]; continue }
        printf "%-10s  %8.1f ± %-6.1f (n=%d)        %8.1f ± %-6.1f                %6.2f              %6.2f\n",
               p, mf[p], sf[p], n[p], mq[p], sq[p], mf["glimmora"] / mf[p], mq["glimmora"] / mq[p]
        if (p in failed) printf "%-10s  (no picture seen in %d more runs)\n", p, failed[p]
      }
      fastest = ""
      for (p in n) if (p != "glimmora" && (fastest == "" || mf[p] < mf[fastest])) fastest = p
      if (fastest == "" || !("glimmora" in n)) exit
      behind = ""
      for (p in n) if (p != "glimmora" && mq["glimmora"] >= mq[p]) behind = behind " " p
      printf "glimmora first frame / fastest peer (%s): %.2f (goal <= %s: %s); full frame ahead of every peer: %s\n",
             fastest, mf["glimmora"] / mf[fastest], goal, mf["glimmora"] / mf[fastest] <= goal ? "met" : "missed",
             behind == "" ? "yes" : "no, behind" behind
    }' "$results"
done
