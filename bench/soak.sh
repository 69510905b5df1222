#!/usr/bin/env bash
# Soak run: the emulator in Xvfb fed random keys and clicks for a while (default 600 s).
# Reports the resident size at start and end; fails on a crash or a hang.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  cmake -S "$top" -B "$top/build" >/dev/null
  cmake --build "$top/build" -j"$(nproc)" --target tavrin-emu filesystem >/dev/null
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/build/filesystem" "$work/"
cd "$work"
"$top/build/tavrin-emu" >out.txt 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1)
xdotool windowfocus --sync "$wid"
sleep 2
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
start_rss=$(rss)
# Sticks, switches, trims (with Shift), the navigation keys; never the power keys.
keys=(q a w s e d r f x c v z b n Left Right Up Down Return Escape shift+a shift+q shift+d
      shift+e shift+s shift+w shift+f shift+r shift+g shift+t shift+h shift+y)
end=$((SECONDS + seconds))
events=0
while [ $SECONDS -lt $end ]; do
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the emulator ended after $events events"; tail out.txt; exit 1; }
  if [ $((RANDOM % 3)) -eq 0 ]; then
    xdotool mousemove --window "$wid" $((RANDOM % 320)) $((22 + RANDOM % 240)) click 1
  else
    xdotool key --delay 20 "${keys[$((RANDOM % ${#keys[@]}))]}"
  fi
  events=$((events + 1))
done
# Still answering: the value panel prints on F11.
xdotool key F11
sleep 1
grep -q '^Touch:' out.txt || { echo "FAIL: no answer to F11 after $events events (hang?)"; exit 1; }
end_rss=$(rss)
kill "$pid"
echo "soak: $seconds s, $events events, resident size $start_rss kB at start, $end_rss kB at end"
