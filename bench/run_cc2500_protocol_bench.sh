#!/usr/bin/env bash
# Instructions of every timer callback step of the CC2500 protocols (FrSky X, FrSky two-way
# and one-way, S-FHSS, Skyartec), the simulated bus and emulated chip included, counted by
# callgrind with one dump per step; prints the steps, the mean and the largest step per
# scenario and fails when a step exceeds the budget.
#   run_cc2500_protocol_bench.sh [SECONDS of protocol time, default 600]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
seconds=${1:-600}
budget=20000
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target cc2500_protocol_bench >/dev/null
bench=$build/bench/cc2500_protocol_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for entry in frskyx8:frskyx_cb frskyx12-replay:frskyx_cb frskyx-bind:frskyx_cb \
             frsky2way-replay:frsky2way_cb frsky2way-bind:frsky2way_cb frsky1way:frsky_cb \
             frsky1way-bind:frsky_cb sfhss:SFHSS_cb skyartec:skyartec_cb; do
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
