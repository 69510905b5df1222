#!/usr/bin/env bash
# Times a full redraw of a busy screen and a refresh with one dirty object, then counts their
# instructions with callgrind.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target gui_bench filesystem
bench=$build/bench/gui_bench
"$bench" "$build" --benchmark_min_time=1

count() { # case passes
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" "$build" --passes "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
for what in full one editor preview; do
  base=$(count "$what" 0)
  many=$(count "$what" 100)
  echo "callgrind: $what: $(( (many - base) / 100 )) instructions per pass"
done

# System calls and heap allocations of 100 full redraws beyond those of none.
syscalls() {
  strace -f -c -o /dev/stdout "$bench" "$build" --passes full "$1" 2>/dev/null >/tmp/gui_bench_strace.$$ || true
  awk '/total/ {print $(NF-2)}' /tmp/gui_bench_strace.$$ | tail -1
  rm -f /tmp/gui_bench_strace.$$
}
allocations() {
  valgrind "$bench" "$build" --passes full "$1" 2>&1 | sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}
if command -v strace >/dev/null; then
  echo "system calls per full redraw: $(( ($(syscalls 100) - $(syscalls 0)) / 100 ))"
fi
echo "heap allocations per full redraw: $(( ($(allocations 100) - $(allocations 0)) / 100 ))"
