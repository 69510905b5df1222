#!/usr/bin/env bash
# Times the driver calls and the PPM frame with Google Benchmark, then counts their
# instructions with callgrind (desktop bus with the emulated chips; the PPM frame includes the
# console line the desktop prints for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target radio_bench
bench=$build/bench/radio_bench
"$bench" --benchmark_min_time=0.5 >/dev/stderr 2> >(grep -v '^PPM:' >&2)

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --calls "$1" "$2" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for what in a7105 cc2500 nrf24l01 xn297 ppm ppm-frame; do
  base=$(count "$what" 0)
  many=$(count "$what" 10000)
  echo "callgrind: $what $(( (many - base) / 10000 )) instructions per call"
done
