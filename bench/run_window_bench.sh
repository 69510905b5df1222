#!/usr/bin/env bash
# The real window in Xvfb, side by side with its anchor (a bare FLTK window with a 1 kHz timer):
# system calls per second and CPU time while idle, and heap allocations per key press.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
seconds=${1:-10}
if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j6 --target tavrin-emu bare_window filesystem >/dev/null
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'cp "$work"/*.log /tmp/ 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$build/filesystem" "$work/"
cd "$work"

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# idle PROGRAM: "syscalls-per-second cpu-ms-per-second" over the measured seconds.
idle() {
  "$@" >"idle_$(basename "$1").log" 2>&1 &
  local pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    local rc=0
    wait "$pid" || rc=$?
    echo "$1 ended early with code $rc" >&2
    exit 1
  fi
  local start
  start=$(cpu_ticks "$pid")
  timeout "$seconds" strace -f -c -p "$pid" -o strace.txt >/dev/null 2>&1 || true
  local end
  end=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local calls
  calls=$(awk '/total/ {print $(NF-2)}' strace.txt | tail -1)
  echo "$((calls / seconds)) $(((end - start) * 1000 / hz / seconds))"
}

idle "$build/tavrin-emu" >idle_emu.txt
read -r emu_calls emu_cpu <idle_emu.txt
idle "$build/bench/bare_window" >idle_bare.txt
read -r bare_calls bare_cpu <idle_bare.txt
echo "idle system calls per second: emulator $emu_calls, bare window $bare_calls," \
  "ratio $(awk -v a="$emu_calls" -v b="$bare_calls" 'BEGIN { printf "%.2f", a / b }')"
echo "idle CPU ms per second (with strace attached): emulator $emu_cpu, bare window $bare_cpu"

# Allocations: a run with key presses against a run without, both ended by the power key.
allocs() { # presses; both runs last as long
  valgrind "$build/tavrin-emu" >valgrind.txt 2>&1 &
  local pid=$!
  local wid
  wid=$(timeout 60 xdotool search --sync --name '^Tavrin$' | head -n 1)
  sleep 4
  xdotool windowfocus --sync "$wid"
  for _ in $(seq 1 20); do
    if [ "$1" -gt 0 ]; then
      xdotool key --window "$wid" q
      sleep 0.1
      xdotool key --window "$wid" a
      sleep 0.1
    else
      sleep 0.2
    fi
  done
  sleep 1
  xdotool key --window "$wid" apostrophe
  wait "$pid" || true
  sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' valgrind.txt | tr -d ,
}
quiet=$(allocs 0)
busy=$(allocs 1)
echo "heap allocations per key press: $(awk -v a="$busy" -v b="$quiet" 'BEGIN { printf "%.1f", (a - b) / 40 }')"
