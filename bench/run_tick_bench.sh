#!/usr/bin/env bash
# Builds and runs the tick benchmark in a virtual display, from the build's start directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target tick_bench filesystem
cd "$top/build"
xvfb-run -a ./bench/tick_bench
