#!/usr/bin/env bash
# Instructions of every timer callback step of the nRF24L01 toy-aircraft protocols
# (V202 ... BlueFly), the simulated bus included, counted by callgrind with one dump per
# step; prints the steps, the mean and the largest step per scenario and fails when a step exceeds the budget.
#   run_nrf24l01_protocol_bench.sh [SECONDS of protocol time, default 200]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
seconds=${1:-200}
budget=20000
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target nrf24l01_protocol_bench >/dev/null
bench=$build/bench/nrf24l01_protocol_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for entry in v202:v202_callback v202-bind:v202_callback jxd506:v202_callback \
             slt:slt_callback slt-full-round:slt_callback hisky:hisky_cb hisky-hk310:hisky_cb \
             yd717:yd717_callback yd717-ack:yd717_callback symax:symax_callback \
             symax-x5c:symax_callback cflie:cflie_callback cflie-fixed:cflie_callback \
             h377:h377_cb hm830:hm830_cb kn:kn_cb kn-feilun:kn_cb esky150:esky150_cb \
             esky:esky_cb esky-bind:esky_cb bluefly:bluefly_cb; do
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
