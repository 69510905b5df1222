#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian packages, when it is missing.
#   setup-deps.sh            everything: the emulator, the tests and the benchmarks
#   setup-deps.sh emulator   only what building and running the emulator needs
set -euo pipefail

emulator=(
  cmake g++ make pkg-config
  libfltk1.3-dev portaudio19-dev libpng-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
)
testing=(
  clang-format libgtest-dev libbenchmark-dev valgrind
  xvfb xauth xdotool
)

case "${1:-all}" in
  emulator) packages=("${emulator[@]}") ;;
  all) packages=("${emulator[@]}" "${testing[@]}") ;;
  *) echo "usage: $0 [emulator]"; exit 2 ;;
esac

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
