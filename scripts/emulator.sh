#!/usr/bin/env bash
# Sets up, builds and starts the emulator with its file system. Arguments go to the emulator.
# Only the emulator and the data it runs on are built, and only their packages installed; the
# tests and benchmarks are left to scripts/test.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup-deps.sh" emulator
# A build folder made here builds no tests (their libraries may be missing); one that exists
# keeps its settings.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f "$top/build/CMakeCache.txt" ] || options+=(-DTAVRIN_TESTS=OFF)
cmake -S "$top" -B "$top/build" "${options[@]}" >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target tavrin-emu filesystem

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: the emulator opens a window and needs an X display (DISPLAY is not set)."
  echo "Run this on a desktop, or in a virtual display: xvfb-run -a $0"
  exit 1
fi
cd "$top/build"
exec ./tavrin-emu "$@"
