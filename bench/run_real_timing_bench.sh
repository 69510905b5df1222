#!/usr/bin/env bash
# The radio at the transmitter's speed: a ZARN model (shipped model 4) runs in the real window
# with --real-timing for a while, and the spacing of its packets in the radio log is measured
# over the given seconds (default 10) after the first two. Then the idle CPU of the emulator
# on that model in both timing modes (CPU ms per second of wall time, from /proc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
seconds=${1:-10}
if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j6 --target tavrin-emu filesystem >/dev/null
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/filesystem" "$work/"
cd "$work"
printf 'current_model=4\n' >filesystem/zarn8/tx.ini

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# run OPTIONS...: runs the emulator 2 + seconds s; prints its CPU ms per second over the last part
run() {
  "$build/tavrin-emu" "$@" >out.txt 2>&1 &
  local pid=$!
  sleep 2
  local start
  start=$(cpu_ticks "$pid")
  sleep "$seconds"
  local end
  end=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) * 1000 / hz / seconds))
}

real_cpu=$(run --real-timing --radio-log radio.log)
# Spacing of consecutive packets from second 2 on, in microseconds.
awk -v from=2000 -v to=$((2000 + seconds * 1000)) '
  / CYRF6936 ch=/ {
    t = $1 + 0
    if (t < from || t > to) next
    if (have) print int((t - last) * 1000 + 0.5)
    last = t; have = 1
  }' radio.log | sort -n >gaps.txt
awk -v s="$seconds" '
  { g[NR] = $1; sum += $1; if ($1 >= 2300 && $1 <= 2500) near++ }
  END {
    if (NR == 0) { print "no packets"; exit 1 }
    printf "real timing, ZARN: %d packets in %d s, spacing mean %.1f us, median %d, p1 %d, p99 %d, min %d, max %d\n",
      NR + 1, s, sum / NR, g[int(NR * 0.5) + 1], g[int(NR * 0.01) + 1], g[int(NR * 0.99)], g[1], g[NR]
    printf "  within 2400 +- 100 us: %.1f %%\n", near * 100 / NR
  }' gaps.txt
default_cpu=$(run --radio-log radio.log)
default_packets=$(grep -c ' CYRF6936 ch=' radio.log || true)
echo "default timing, ZARN: $default_packets packets in $((2 + seconds)) s (one unit = 1 ms)"
echo "emulator CPU ms per second on the ZARN model: real timing $real_cpu, default $default_cpu"
