#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the end-to-end scripts need. Safe to run again; needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ccache
  juce-modules-source
  libltc-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libasound2-dev libjack-jackd2-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
  libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev
  libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
  libcurl4-openssl-dev
  xvfb xdotool x11-utils imagemagick
  jackd2 jack-tools tshark
  ardour
  fonts-dejavu-core
  python3 python3-fonttools
  clang libclang-rt-14-dev clang-format-14 lld
  lintian appstream desktop-file-utils dpkg-dev file man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
  case "$p" in *-) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
