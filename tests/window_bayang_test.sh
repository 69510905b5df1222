#!/usr/bin/env bash
# Starts the real emulator in a virtual X display on a Bayang model with a radio log, and checks
# from outside that the XN297 packets go on air with their logical payload: ten bind packets on
# channel 0 at the all-zero bind address carrying the model's address and radio channels, then
# data packets at that address on those channels, each with a correct sum.
#   window_bayang_test.sh EMULATOR BUILD_DIR
set -euo pipefail
emu=$1
build=$2

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/filesystem" "$work/"
cd "$work"
root=filesystem/zarn8
printf 'current_model=1\n' >"$root/tx.ini"
cat >"$root/models/model1.ini" <<'MODEL'
name=Bayang quad
[radio]
protocol=Bayang
num_channels=11
fixed_id=305419896
MODEL

fail() { echo "FAIL: $*"; echo "--- emulator output:"; tail -n 20 out.txt; echo "--- radio log:"; head -n 20 radio.txt || true; exit 1; }

"$emu" --radio-log radio.txt >out.txt 2>&1 &
pid=$!
timeout 20 xdotool search --sync --name '^Tavrin$' >/dev/null || fail "no window"

# One timer unit is a millisecond on the desktop: the first packet about 1 s after the start,
# then one every 450 ms; ten bind packets and four data packets take about 7 s.
xn297=' NRF24L01 ch=[0-9]+ pwr=[0-3]( [0-9A-F]{2})+ \| XN297 crc=ok addr=[0-9A-F]{10}( [0-9A-F]{2}){15}$'
for _ in $(seq 1 300); do
  [ "$(grep -cE -- "$xn297" radio.txt 2>/dev/null || true)" -ge 14 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the emulator ended"
  sleep 0.1
done
mapfile -t lines < <(grep -E -- "$xn297" radio.txt)
[ "${#lines[@]}" -ge 14 ] || fail "fewer than 14 XN297 packets on the radio log"
grep -q 'not built' out.txt && fail "Bayang said it sends nothing"

ch() { echo "$1" | sed -E 's/.* ch=([0-9]+) .*/\1/'; }
addr() { echo "$1" | sed -E 's/.* addr=([0-9A-F]+) .*/\1/'; }
logical() { echo "$1" | sed -E 's/.* addr=[0-9A-F]+ //'; }
# The 8-bit sum of bytes 0-13 must be byte 14.
sum_ok() {
  local -a b
  read -r -a b <<<"$1"
  local s=0
  for i in $(seq 0 13); do s=$(( (s + 16#${b[$i]}) & 255 )); done
  [ "$s" -eq "$(( 16#${b[14]} ))" ]
}

bind=$(logical "${lines[0]}")
read -r -a bb <<<"$bind"
[ "${bb[0]}" = A4 ] || fail "first packet is not a bind packet: ${lines[0]}"
for k in $(seq 0 9); do
  [ "$(ch "${lines[$k]}")" = 0 ] || fail "bind packet $k not on channel 0: ${lines[$k]}"
  [ "$(addr "${lines[$k]}")" = 0000000000 ] || fail "bind packet $k not at the bind address"
  [ "$(logical "${lines[$k]}")" = "$bind" ] || fail "bind packet $k differs"
done
sum_ok "$bind" || fail "bind packet sum: $bind"
[ "${bb[13]}" = 0A ] || fail "bind packet byte 13: $bind"
[ "${bb[6]}" = 00 ] || fail "first radio channel is not 0: $bind"
own="${bb[1]}${bb[2]}${bb[3]}${bb[4]}${bb[5]}"
for k in $(seq 10 13); do
  line=${lines[$k]}
  data=$(logical "$line")
  read -r -a d <<<"$data"
  [ "${d[0]} ${d[1]}" = "A5 FA" ] || fail "packet $k is not a data packet: $line"
  [ "$(addr "$line")" = "$own" ] || fail "data packet $k not at the bound address $own: $line"
  [ "$(ch "$line")" = "$(( 16#${bb[$(( 6 + (k - 10) % 4 ))]} ))" ] ||
    fail "data packet $k not on radio channel $(( (k - 10) % 4 )): $line"
  sum_ok "$data" || fail "data packet sum: $line"
done

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "PASS: the Bayang model sends XN297 packets: ${lines[0]} / ${lines[10]}"
