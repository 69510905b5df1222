#!/usr/bin/env bash
# Virtual seconds per wall-clock second of the headless runner on a 60 s stick sweep with the
# main screen drawing, through the benchmark and through the tavrin-run program itself.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target script_bench tavrin-run filesystem
bench=$build/bench/script_bench
"$bench" "$build"

script=$(mktemp)
trap 'rm -f "$script"' EXIT
"$bench" "$build" --print >"$script"
start=$(date +%s.%N)
"$build/tavrin-run" "$script" >/dev/null
end=$(date +%s.%N)
echo "tavrin-run: 64 s of transmitter time in $(echo "$end - $start" | bc) s:" \
  "$(echo "scale=1; 64 / ($end - $start)" | bc) virtual seconds per second"
