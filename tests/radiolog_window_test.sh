#!/usr/bin/env bash
# The real emulator in a virtual X display and its radio log.
#   radiolog_window_test.sh EMULATOR BUILD_DIR ppm
#       a PPM model: the log shows the pulse train as widths in microseconds, and a stick key
#       moves the pulse of its channel
#   radiolog_window_test.sh EMULATOR BUILD_DIR testrf
#       the RF test on the nRF24L01: the emulated chip takes the packets and the log shows them
set -euo pipefail
emu=$1
build=$2
mode=${3:-ppm}

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=
cp -r "$build/filesystem" "$work/"
cd "$work"
root=filesystem/zarn8
printf 'current_model=1\n' >"$root/tx.ini"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; echo "--- radio log:"; cat radio.log; exit 1; }

wait_for() { # pattern file [tries]
  for _ in $(seq 1 "${3:-100}"); do
    grep -q -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

if [ "$mode" = testrf ]; then
  cat >"$root/models/model1.ini" <<'MODEL'
name=RF Test
[radio]
protocol=TESTRF
num_channels=6

[protocol_opts]
Radio=NRF24L01
Tx Power=6
RF Channel=42
Rate(ms)=5
MODEL
  "$emu" --radio-log radio.log >out.txt 2>&1 &
  pid=$!
  wait_for '^TestRF: Proto: 3$' out.txt 200 || fail "the RF test did not start on the nRF24L01"
  # The first packet after 20000 timer units (20 s on the desktop), then one every 5000.
  wait_for ' NRF24L01 ch=42 pwr=3 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00$' radio.log 300 ||
    fail "no RF test packet in the radio log"
  grep -q 'not built' out.txt && fail "the RF test said it sends nothing"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "PASS: the RF test's packets go through the emulated nRF24L01 into the radio log"
  exit 0
fi

cat >"$root/models/model1.ini" <<'MODEL'
name=PPM Out
mixermode=Advanced
type=plane
[radio]
protocol=PPM
num_channels=4

[protocol_opts]
Center PW=1100
Delta PW=400
Notch PW=300
Frame Size=22500

[channel1]
template=simple
[mixer]
src=ELE
dest=Ch1

[channel2]
template=simple
[mixer]
src=AIL
dest=Ch2

[channel3]
template=simple
[mixer]
src=THR
dest=Ch3

[channel4]
template=simple
[mixer]
src=RUD
dest=Ch4
MODEL

"$emu" --radio-log radio.log >out.txt 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"

# Sticks centred but the throttle (mode 2: left vertical) at the bottom: -100 % gives 700 us.
wait_for ' PPM low=300 1100 1100 700 1100$' radio.log || fail "no PPM frame of the start position"
grep -qv 'PPM\|^#' radio.log && fail "the radio log holds lines of a transceiver"
xdotool windowfocus --sync "$wid"
sleep 0.3
xdotool key e # the right vertical (elevator) up one step: +20 % gives 1180 us
wait_for ' PPM low=300 1180 1100 700 1100$' radio.log || fail "the elevator key did not move channel 1"
# Frames come every 3000 protocol-timer units: 3 s on the desktop.
first=$(grep -m1 ' PPM ' radio.log | cut -d' ' -f1)
second=$(grep ' PPM ' radio.log | sed -n 2p | cut -d' ' -f1)
gap=$((second - first))
[ "$gap" -ge 2990 ] && [ "$gap" -le 3100 ] || fail "frames $gap ms apart"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "PASS: PPM frames in the radio log follow the sticks"
