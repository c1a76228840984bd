#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the workstation needs.
# Does nothing when all of them are present.
set -euo pipefail

packages=(
  build-essential libtsan2 cmake ninja-build ccache pkg-config git clang-format-14
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-base-private-dev qt6-declarative-private-dev libqt6dbus6 libqt6network6 libdbus-1-dev
  libpugixml-dev libleptonica-dev libzxing-dev libzbar-dev libtiff-dev libdeflate-dev libpng-dev libjpeg-dev libopenjp2-7-dev libtiff-tools
  libsane-dev libsane1 sane-utils zbar-tools
  libcurl4-openssl-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-pyftpdlib dbus img2pdf curl
  imagemagick netpbm libopenjp2-tools libimage-exiftool-perl
  xvfb openbox libx11-dev libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
