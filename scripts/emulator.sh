#!/usr/bin/env bash
# Sets up, builds and starts the emulator with its file system. Arguments go to the emulator.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)"

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: the emulator opens a window and needs an X display (DISPLAY is not set)."
  echo "Run this on a desktop, or in a virtual display: xvfb-run -a $0"
  exit 1
fi
cd "$top/build"
exec ./tavrin-emu "$@"
