#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and headless runs need.
# Quick when everything is present: only missing packages trigger apt-get.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev
  libjpeg-dev libpng-dev libheif-dev libwebp-dev libtiff-dev liblcms2-dev zlib1g-dev
  libsdl2-dev libmpg123-dev libzip-dev libgtest-dev libgmock-dev libbenchmark-dev
  libopencv-imgproc-dev
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core qt6-translations-l10n
  # The standard CMYK press profile (SWOP) for CMYK JPEGs without a profile of their own.
  libgs-common
  # The test that works the real editor as a user would: pointer and keys, screen shots.
  xdotool x11-apps x11-utils imagemagick
  # Lettering for inscriptions; each family writes every Polish letter.
  fonts-bebas-neue fonts-league-spartan fonts-kaushanscript fonts-bajaderka fonts-havana
  fonts-lobster fonts-apropal fonts-roboto-slab fonts-ebgaramond fonts-quicksand fonts-comfortaa
)
# libheif's HEVC and AV1 decoders (and the encoders that write test photos) are built into
# Debian 12's libheif1; later releases ship them as plugins, installed where they exist.
for p in libheif-plugin-libde265 libheif-plugin-dav1d libheif-plugin-x265 libheif-plugin-aomenc; do
  apt-cache show "$p" >/dev/null 2>&1 && packages+=("$p")
done
# The fuzz targets (scripts/fuzz.sh) need clang and its libFuzzer runtime.
[[ ${FUZZ:-OFF} == ON ]] && packages+=(clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
