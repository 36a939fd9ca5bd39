#!/usr/bin/env bash
# Installs every Debian package the build, the viewer and the tests need.
# Idempotent: packages already present are skipped, and nothing is fetched when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-image-formats-plugins qt6-svg-dev
  libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libwebp-dev libimagequant-dev
  libxcb1-dev x11proto-dev liblcms2-dev libexiv2-dev libzip-dev zipcmp zip unzip libcjson-dev libheif-dev libraw-dev
  libcurl4-openssl-dev zlib1g-dev libisal-dev
  libjxl-dev libopenjp2-7-dev libopenexr-dev libmagick++-6.q16hdri-dev
  libheif-examples libjxl-tools libopenjp2-tools
  libglib2.0-dev xdg-utils file desktop-file-utils dbus dbus-daemon xclip
  cups printer-driver-cups-pdf poppler-utils gsettings-desktop-schemas
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool trayer x11-utils imagemagick openbox fontconfig fonts-noto-cjk fonts-dejavu-core hyperfine
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  libdw-dev libelf-dev elfutils
)

# Peers the benchmarks compare against; installed only with --bench.
BENCH_PACKAGES=(
  libvips-tools libraw-bin libspng-dev libdeflate-dev libjpeg-turbo-progs
  feh eog qimgv
  nsxiv qt5-image-formats-plugins  # the second: qimgv's WebP reader
)
if [ "${1:-}" = "--bench" ]; then PACKAGES+=("${BENCH_PACKAGES[@]}"); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# True when a font folder changed after the newest system font cache was written. Every fc-cache
# run brings all folders up to date, so a folder newer than its newest file has fonts it lacks.
font_cache_stale() {
  local newest
  newest=$(ls -t /var/cache/fontconfig/*.cache-* 2>/dev/null | head -n 1) || true
  [ -n "$newest" ] || return 0
  [ -n "$(find /usr/share/fonts /usr/local/share/fonts -type d -newer "$newest" -print -quit 2>/dev/null)" ]
}

# Without a current cache the viewer's first start scans every font itself, which takes seconds
# for the large CJK fonts. The system cache needs root; without it the user's own cache is built.
refresh_font_cache() {
  command -v fc-cache >/dev/null || return 0
  if [ "$1" = system ] || [ -z "$SUDO" ]; then
    $SUDO fc-cache -s
  else
    fc-cache
  fi
}

missing=()
fonts=0
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
    case $p in fonts-* | fontconfig) fonts=1 ;; esac
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  if font_cache_stale; then refresh_font_cache user; fi
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ "$fonts" -eq 1 ] || font_cache_stale; then refresh_font_cache system; fi
