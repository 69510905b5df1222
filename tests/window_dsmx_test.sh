#!/usr/bin/env bash
# Starts the real emulator on the shipped model 2 (DSMX, seven channels, telemetry off) in a
# virtual X display with a radio log, and checks from outside that DSMX packets go on air: the
# transmitter identity's bytes AE 14 first, the packet sent twice on the first two channels of
# the hopping list (48, 26, ... for this identity), then the power key ends it.
#   window_dsmx_test.sh EMULATOR BUILD_DIR
set -euo pipefail
emu=$1
build=$2

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/filesystem" "$work/"
printf 'current_model=2\n' >"$work/filesystem/zarn8/tx.ini"
cd "$work"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; echo "--- radio log:"; head -n 20 radio.txt || true; exit 1; }

"$emu" --radio-log radio.txt >out.txt 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"

# One protocol time unit is a millisecond on the desktop: the first data packet comes about
# 20 seconds after the start, its repeat 4 seconds later.
packet=' CYRF6936 ch=[0-9]+ pwr=[0-7] AE 14( [0-9A-F]{2}){14}$'
for _ in $(seq 1 600); do
  [ "$(grep -cE -- "$packet" radio.txt 2>/dev/null || true)" -ge 2 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the emulator ended"
  sleep 0.1
done
[ "$(grep -cE -- "$packet" radio.txt)" -ge 2 ] || fail "no DSMX packets on the radio log"
grep -vE -- "$packet" radio.txt | grep -q . && fail "other packets on the radio log"

mapfile -t lines < <(grep -E -- "$packet" radio.txt)
ch() { echo "$1" | sed -E 's/.* ch=([0-9]+) .*/\1/'; }
payload() { echo "$1" | sed -E 's/.* pwr=[0-7] //'; }
[ "$(ch "${lines[0]}")" = 48 ] || fail "first packet not on channel 48: ${lines[0]}"
[ "$(ch "${lines[1]}")" = 26 ] || fail "repeat not on channel 26: ${lines[1]}"
[ "$(payload "${lines[0]}")" = "$(payload "${lines[1]}")" ] || fail "the repeat differs"

xdotool windowfocus --sync "$wid"
xdotool key apostrophe
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  fail "the power key did not end the emulator"
fi
code=0
wait "$pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
echo "PASS: model 2 sends DSMX packets: ${lines[0]}"
