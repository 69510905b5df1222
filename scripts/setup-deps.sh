#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian packages, when it is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format
  libfltk1.3-dev portaudio19-dev libpng-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev libbenchmark-dev valgrind
  xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}"; exit 1; }
  sudo=sudo
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
