#!/usr/bin/env bash
# CPU time the emulator costs while it sits idle on its first screen, over 30 s in Xvfb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  cmake -S "$top" -B "$top/build" >/dev/null
  cmake --build "$top/build" -j"$(nproc)" --target tavrin-emu filesystem >/dev/null
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/build/filesystem" "$work/"
cd "$work"
"$top/build/tavrin-emu" >/dev/null 2>&1 &
pid=$!
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
sleep "$seconds"
end=$(ticks)
kill "$pid"
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle emulator: %.1f ms CPU per second (%.2f %%) over %d s\n", t / hz / s * 1000, t / hz / s * 100, s }'
