#!/usr/bin/env bash
# Times one mixer pass with Google Benchmark, then counts its instructions with callgrind.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target mixer_bench
bench=$build/bench/mixer_bench
"$bench" --benchmark_min_time=1

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --passes "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for model in bench worst; do
  base=$(count 0 "$model")
  many=$(count 10000 "$model")
  echo "callgrind, $model model: $(( (many - base) / 10000 )) instructions per pass"
done
