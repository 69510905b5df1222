#!/usr/bin/env bash
# Starts the real emulator with the shipped file system (model 1, FrSky X) in a virtual X
# display with a radio log, and checks from outside that FrSky X data packets go on air (30
# bytes: length 1D, the id, 02) and that the replayed telemetry reaches the main screen: the
# receiver-voltage box (small box at 20,118) turns from the stale colour to the fresh one and
# its text changes. Then the power key ends it.
#   window_frskyx_test.sh EMULATOR BUILD_DIR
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
# An older build shipped settings that started on model 4; the shipped file system has none.
if grep -qs '^; Shipped settings' "$work/filesystem/zarn8/tx.ini"; then
  rm "$work/filesystem/zarn8/tx.ini"
fi
cd "$work"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; echo "--- radio log:"; head -n 20 radio.txt || true; exit 1; }

"$emu" --radio-log radio.txt >out.txt 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"

# The RGB of screenshot pixel x,y (a 320x240 24-bit bottom-up BMP).
pixel() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
d = open(sys.argv[1], 'rb').read()
x, y = int(sys.argv[2]), int(sys.argv[3])
o = 54 + ((239 - y) * 320 + x) * 3
print('%02X%02X%02X' % (d[o + 2], d[o + 1], d[o]))
EOF
}
# The bytes of the box's inside, as a checksum.
box_sum() { python3 -c "
import sys, zlib
d = open(sys.argv[1], 'rb').read()
rows = [d[54 + ((239 - y) * 320 + 20) * 3: 54 + ((239 - y) * 320 + 133) * 3] for y in range(119, 141)]
print(zlib.crc32(b''.join(rows)))" "$1"; }
# Saves the screen with F12; shot is the file.
shots=0
shot=""
shoot() {
  xdotool windowfocus --sync "$wid"
  xdotool key F12
  shots=$((shots + 1))
  shot=$(printf '%s/screenshot%03d.bmp' "$work" "$shots")
  for _ in $(seq 1 50); do
    grep -qF "Screenshot saved: $shot" out.txt && [ -s "$shot" ] && break
    sleep 0.1
  done
  [ -s "$shot" ] || fail "no screenshot $shot"
}

# One protocol time unit is a millisecond on the desktop: a FrSky X frame takes 9 seconds, the
# first packet comes 10 s after the protocol starts and the first telemetry 8.7 s later.
packet=' CC2500 ch=[0-9]+ pwr=[0-9A-F]+ 1D( [0-9A-F]{2}){2} 02( [0-9A-F]{2}){26}$'
for _ in $(seq 1 400); do
  grep -qE -- "$packet" radio.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the emulator ended"
  sleep 0.1
done
grep -qE -- "$packet" radio.txt || fail "no FrSky X packets on the radio log"
grep -vE -- "$packet" radio.txt | grep -q . && fail "other packets on the radio log"
stale_fill=D83838 # D83A3A in RGB565
fresh_fill=202830 # the same in RGB565
shoot
first=$shot
if [ -n "${TAVRIN_SCREENSHOT_DIR:-}" ]; then cp "$first" "$TAVRIN_SCREENSHOT_DIR/window_frskyx_first.bmp"; fi
[ "$(pixel "$first" 22 120)" = "$stale_fill" ] || fail "the voltage box is not stale at first: $(pixel "$first" 22 120)"
before=$(box_sum "$first")

fresh=""
for _ in $(seq 1 30); do
  sleep 1
  shoot
  if [ "$(pixel "$shot" 22 120)" = "$fresh_fill" ]; then fresh=$shot; break; fi
done
if [ -z "$fresh" ] && [ -n "${TAVRIN_SCREENSHOT_DIR:-}" ]; then cp "$shot" "$TAVRIN_SCREENSHOT_DIR/window_frskyx_last.bmp"; fi
[ -n "$fresh" ] || fail "no telemetry reached the main screen: $(pixel "$shot" 22 120)"
[ "$(box_sum "$fresh")" != "$before" ] || fail "the voltage box shows the same text"
[ "$(grep -cE -- "$packet" radio.txt)" -ge 2 ] || fail "only one packet"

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
if [ -n "${TAVRIN_SCREENSHOT_DIR:-}" ]; then cp "$fresh" "$TAVRIN_SCREENSHOT_DIR/window_frskyx_main.bmp"; fi
echo "PASS: model 1 sends FrSky X packets and shows replayed telemetry: $(grep -E -- "$packet" radio.txt | head -n 1)"
