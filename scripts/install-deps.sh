#!/usr/bin/env bash
# Installs every Debian package the build, the viewer and the tests need.
# Idempotent: packages already present are skipped, and nothing is fetched when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-image-formats-plugins qt6-svg-dev
  libqt6svg6 qt6-qpa-plugins
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libwebp-dev
  libxcb1-dev liblcms2-dev libexiv2-dev libzip-dev zipcmp zip unzip libcjson-dev libheif-dev libraw-dev
  libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-noto-cjk fonts-dejavu-core hyperfine
  clang-14 libfuzzer-14-dev
)

# Peers the benchmarks compare against; installed only with --bench.
BENCH_PACKAGES=(
  libvips-tools
  feh eog qimgv
)
if [ "${1:-}" = "--bench" ]; then PACKAGES+=("${BENCH_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
