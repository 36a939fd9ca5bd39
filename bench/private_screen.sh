# The shared start of the benchmarks that run viewers on a private X screen. Sourced (not run)
# after `display` is set (and `screen_options`, more Xvfb options such as key repeat, if any).
# Makes the work folder `work`, starts Xvfb at 1600 x 900 on `display` with openbox, exports
# DISPLAY, and ends them (and the program whose pid is in `viewer`) at exit.
# Defines viewer_window PID: the id of the program's visible window with a title, or nothing.

work=$(mktemp -d)
xvfb= wm= viewer=
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# shellcheck disable=SC2086  # the options are words
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp ${screen_options:-} >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

viewer_window() {
  local id window=
  for id in $(xdotool search --onlyvisible --pid "$1" --name "" 2>/dev/null); do
    [ -n "$(xdotool getwindowname "$id" 2>/dev/null)" ] && window=$id
  done
  echo "$window"
}
