#!/usr/bin/env bash
# Starts the real emulator in a virtual X display on a copy of the staged file system with a
# model on V202 (fixed id 0, throttle channel at -100 %), and checks from outside that V202 data
# packets go on the radio log: 16 bytes each on the nRF24L01, throttle byte 00, bytes 4-6 0x40,
# the byte sum in the last byte, every channel twice; then the power key ends it.
#   window_v202_test.sh EMULATOR BUILD_DIR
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
fs=$work/filesystem/zarn8
cat >"$fs/models/model9.ini" <<'MODEL'
name=V202 quad
mixermode=Advanced
[radio]
protocol=V202
num_channels=6
tx_power=150mW
MODEL
printf 'current_model=9\n' >"$fs/tx.ini"
cd "$work"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; tail -n 40 out.txt; echo "--- radio log:"; head -n 20 radio.txt || true; exit 1; }

"$emu" --radio-log radio.txt >out.txt 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"

# One protocol time unit is a millisecond on the desktop: the first step comes 50 seconds after
# the start, the first packet 150 ms later, then one every 4 seconds.
packet=' NRF24L01 ch=[0-9]+ pwr=[0-3]( [0-9A-F]{2}){16}$'
for _ in $(seq 1 900); do
  [ "$(grep -cE -- "$packet" radio.txt 2>/dev/null || true)" -ge 3 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the emulator ended"
  sleep 0.1
done
[ "$(grep -cE -- "$packet" radio.txt)" -ge 3 ] || fail "no V202 packets on the radio log"
grep -vE -- "$packet" radio.txt | grep -q . && fail "other packets on the radio log"
grep -q 'V202: radio side not built' out.txt && fail "V202 says it is not built"

mapfile -t lines < <(grep -E -- "$packet" radio.txt)
ch() { echo "$1" | sed -E 's/.* ch=([0-9]+) .*/\1/'; }
bytes() { echo "$1" | sed -E 's/.* pwr=[0-3] //'; }
for line in "${lines[@]:0:3}"; do
  read -ra b <<<"$(bytes "$line")"
  [ "${b[4]} ${b[5]} ${b[6]}" = "40 40 40" ] || fail "bytes 4-6 not 40: $line"
  sum=0
  for i in $(seq 0 14); do sum=$(( (sum + 16#${b[$i]}) & 255 )); done
  [ "$(printf '%02X' "$sum")" = "${b[15]}" ] || fail "bad checksum: $line"
done
[ "$(ch "${lines[0]}")" = "$(ch "${lines[1]}")" ] || fail "a channel carries one packet only"
[ "$(ch "${lines[1]}")" != "$(ch "${lines[2]}")" ] || fail "no hop after two packets"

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
echo "PASS: a V202 model sends V202 packets: ${lines[0]}"
