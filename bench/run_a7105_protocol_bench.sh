#!/usr/bin/env bash
# Instructions of every timer callback step of the A7105 protocols (FlySky, AFHDS 2A, Hubsan,
# Joysway), the simulated bus and its emulated chip included, counted by callgrind with one dump
# per step; prints the steps, the mean and the largest step per scenario and fails when a step
# exceeds the budget.
#   run_a7105_protocol_bench.sh [SECONDS of protocol time, default 200]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
seconds=${1:-200}
budget=20000
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target a7105_protocol_bench >/dev/null
bench=$build/bench/a7105_protocol_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for entry in flysky:flysky_cb flysky-v6x6:flysky_cb flysky-cx20:flysky_cb afhds2a:afhds2a_cb \
             afhds2a-bind:afhds2a_cb hubsan-h107-bind:hubsan_cb hubsan-h301:hubsan_cb \
             hubsan-h501:hubsan_cb joysway:joysway_cb; do
  scenario=${entry%%:*}
  cb=${entry#*:}
  rm -f "$work"/cg.out*
  valgrind --tool=callgrind --toggle-collect="$cb()" --dump-after="$cb()" \
    --callgrind-out-file="$work/cg.out" "$bench" "$scenario" "$seconds" >/dev/null 2>&1
  # One file per step; the last one holds what came after the last step (nothing).
  read -r steps mean max < <(cat "$work"/cg.out.* | sed -n 's/^totals: //p' |
    awk '$1 > 0 { n++; s += $1; if ($1 > m) m = $1 } END { printf "%d %d %d\n", n, n ? s / n : 0, m }')
  verdict=ok
  if [ "$max" -gt "$budget" ]; then verdict="OVER $budget"; status=1; fi
  printf '%-18s %5d steps  mean %6d  max %6d instructions  %s\n' "$scenario" "$steps" "$mean" \
    "$max" "$verdict"
done
exit $status
