#!/usr/bin/env bash
# Instructions of every timer callback step of the quadcopter protocols on the nRF24L01 (CX10,
# CG023, H8-3D, Bayang, MJXq, MT99XX, Q303, HonTai, FY326, ASSAN, FQ777, iNAV), the emulated
# chip and the simulated bus included, counted by callgrind with one dump per step; prints the
# steps, the mean and the largest step per scenario and fails when a step exceeds the budget.
#   run_nrf_quad_bench.sh [SECONDS of protocol time, default 200]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
seconds=${1:-200}
budget=20000
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target nrf_quad_bench >/dev/null
bench=$build/bench/nrf_quad_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for entry in cx10:cx10_callback cx10-blue-a:cx10_callback cx10-q282:cx10_callback \
             cg023:cg023_callback h8-3d:h8_3d_callback bayang:bayang_callback \
             bayang-telemetry:bayang_callback mjxq:mjxq_callback mjxq-h26d:mjxq_callback \
             mt99xx:mt99xx_callback mt99xx-yz:mt99xx_callback q303:q303_callback \
             q303-cx10d:q303_callback hontai:hontai_callback hontai-jjrcx1:hontai_callback \
             fy326:fy326_callback fy319:fy326_callback assan:assan_callback \
             assan-bind:assan_callback fq777:fq777_callback inav:inav_callback; do
  scenario=${entry%%:*}
  cb=${entry#*:}
  rm -f "$work"/cg.out*
  valgrind --tool=callgrind --toggle-collect="$cb()" --dump-after="$cb()" \
    --callgrind-out-file="$work/cg.out" "$bench" "$scenario" "$seconds" >/dev/null 2>&1
  # One file per step; the last one holds what came after the last step (nothing).
  read -r steps mean max < <(cat "$work"/cg.out.* | sed -n 's/^totals: //p' |
    awk '$1 > 0 { n++; s += $1; if ($1 > m) m = $1 } END { printf "%d %d %d\n", n, n ? s / n : 0, m }')
  verdict=ok
  if [ "$steps" -eq 0 ]; then verdict="NO STEPS"; status=1; fi
  if [ "$max" -gt "$budget" ]; then verdict="OVER $budget"; status=1; fi
  printf '%-18s %5d steps  mean %6d  max %6d instructions  %s\n' "$scenario" "$steps" "$mean" \
    "$max" "$verdict"
done
exit $status
