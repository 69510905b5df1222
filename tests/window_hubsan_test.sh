#!/usr/bin/env bash
# Starts the real emulator on the shipped model 3 (Hubsan, H107) in a virtual X display with a
# radio log, and checks from outside that Hubsan bind packets go on air: 16 bytes, code 1, the
# radio channel in byte 1 and the packet on that channel (one of 20, 30 ... 130), the H107
# details 08 E4 EA 9E 50 DB 04 26 79, all bytes summing to 0; then the power key ends it.
#   window_hubsan_test.sh EMULATOR BUILD_DIR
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
printf 'current_model=3\n' >"$work/filesystem/zarn8/tx.ini"
cd "$work"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; echo "--- radio log:"; head -n 20 radio.txt || true; exit 1; }

"$emu" --radio-log radio.txt >out.txt 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"

# One protocol time unit is a millisecond on the desktop: the first bind packet comes about
# 10 seconds after the start, the next one 12 seconds later.
packet=' A7105 ch=[0-9]+ pwr=[0-9]+ 01( [0-9A-F]{2}){5} 08 E4 EA 9E 50 DB 04 26 79 [0-9A-F]{2}$'
for _ in $(seq 1 400); do
  grep -qE -- "$packet" radio.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the emulator ended"
  sleep 0.1
done
grep -qE -- "$packet" radio.txt || fail "no Hubsan bind packet on the radio log"
grep -vE -- "$packet" radio.txt | grep -q . && fail "other packets on the radio log"

line=$(grep -E -- "$packet" radio.txt | head -n 1)
ch=$(echo "$line" | sed -E 's/.* ch=([0-9]+) .*/\1/')
read -r -a bytes < <(echo "$line" | sed -E 's/.* pwr=[0-9]+ //')
[ "${#bytes[@]}" -eq 16 ] || fail "not 16 bytes: $line"
[ "$((16#${bytes[1]}))" = "$ch" ] || fail "byte 1 is not the channel it went on: $line"
case " 20 30 40 50 60 70 80 90 100 110 120 130 " in
  *" $ch "*) ;;
  *) fail "channel $ch is not one of Hubsan's: $line" ;;
esac
sum=0
for b in "${bytes[@]}"; do sum=$(( (sum + 16#$b) % 256 )); done
[ "$sum" -eq 0 ] || fail "the bytes do not sum to 0: $line"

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
echo "PASS: model 3 sends Hubsan packets: $line"
