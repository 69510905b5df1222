#!/usr/bin/env bash
# The emulator's desktop comforts in a virtual X display, driven by real X events and read back
# through the F11 printout and the screenshot keys.
#   window_comfort_test.sh EMULATOR BUILD_DIR sticks      dragging the sticks' value boxes
#   window_comfort_test.sh EMULATOR BUILD_DIR zoom        the screen shown twice as large
#   window_comfort_test.sh EMULATOR BUILD_DIR telemetry   the telemetry panel as a receiver
#   window_comfort_test.sh EMULATOR BUILD_DIR gamepad     recorded input events through a pipe
set -euo pipefail
emu=$1
build=$2
mode=$3

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/filesystem" "$work/"
cd "$work"
root=filesystem/zarn8
printf 'current_model=1\n' >"$root/tx.ini"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; exit 1; }

wait_for() { # pattern [tries]
  for _ in $(seq 1 "${2:-50}"); do
    grep -q -- "$1" out.txt && return 0
    sleep 0.1
  done
  return 1
}

# Presses F11 and gives the value the panel shows for LABEL in that printout.
shown() { # label
  local before
  before=$(grep -c '^Touch:' out.txt || true)
  xdotool key F11
  for _ in $(seq 1 50); do
    [ "$(grep -c '^Touch:' out.txt || true)" -gt "$before" ] && break
    sleep 0.1
  done
  awk -v want=$((before + 1)) -v label="$1" '
    /^Inputs:$/ { n++ }
    n == want && index($0, label "=") == 1 { print substr($0, length(label) + 2) }' out.txt
}

touch_line() { # the touch line of the last printout
  grep '^Touch:' out.txt | tail -n 1
}

percent() { # channel value -> the panel's text
  awk -v v="$1" 'BEGIN { printf "%6.2f%%", v / 100 }'
}

start() { # options...
  "$emu" "$@" >out.txt 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"
  wait_for '^Start$' || fail "no Start line"
  xdotool windowfocus --sync "$wid"
  sleep 0.5
}

finish() {
  xdotool windowfocus --sync "$wid"
  xdotool key apostrophe
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the power key did not end the emulator"
  code=0
  wait "$pid" || code=$?
  pid=
  [ "$code" -eq 0 ] || fail "exit code $code"
}

# Pixel and image reading of the BMP files the screenshot keys write.
bmp() { # command file args...
  python3 - "$@" <<'PY'
import struct, sys

def load(path):
    d = open(path, 'rb').read()
    off = struct.unpack_from('<I', d, 10)[0]
    w, h = struct.unpack_from('<ii', d, 18)
    row = (w * 3 + 3) & ~3
    rows = []
    for y in range(h):
        r = d[off + (h - 1 - y) * row: off + (h - 1 - y) * row + w * 3]
        rows.append([(r[i * 3 + 2], r[i * 3 + 1], r[i * 3]) for i in range(w)])
    return w, h, rows

cmd = sys.argv[1]
if cmd == 'size':
    w, h, _ = load(sys.argv[2])
    print(f'{w}x{h}')
elif cmd == 'pixel':
    _, _, rows = load(sys.argv[2])
    print('%d,%d,%d' % rows[int(sys.argv[4])][int(sys.argv[3])])
elif cmd == 'same':
    print('yes' if load(sys.argv[2]) == load(sys.argv[3]) else 'no')
elif cmd == 'zoomed':
    # window shot, screen shot, zoom, screen top: every screen pixel must be a zoom x zoom
    # square of the window shot, nothing else in that area.
    _, _, win = load(sys.argv[2])
    w, h, scr = load(sys.argv[3])
    z, top = int(sys.argv[4]), int(sys.argv[5])
    bad = [(x, y) for y in range(h * z) for x in range(w * z)
           if win[top + y][x] != scr[y // z][x // z]]
    print('ok' if not bad else 'differs at %d,%d (%d pixels)' % (bad[0] + (len(bad),)))
PY
}

case "$mode" in
sticks)
  start
  # The right stick's horizontal axis: its value box is at 430,5 (60 x 15). Dragging right
  # raises it 1 % per pixel, and every position on the way shows in the panel.
  xdotool mousemove --window "$wid" 460 12 mousedown 1
  for dx in 3 7 12 25; do
    xdotool mousemove --window "$wid" $((460 + dx)) 12
    sleep 0.2
    [ "$(shown 'RIGHT_H [r/f]')" = "$(percent $((dx * 100)))" ] ||
      fail "dragged $dx px: RIGHT_H shows '$(shown 'RIGHT_H [r/f]')'"
  done
  [ "$(touch_line)" = "Touch: up 0,0" ] || fail "dragging a value box touched the screen"
  xdotool mouseup 1
  sleep 0.2
  [ "$(shown 'RIGHT_H [r/f]')" = " 25.00%" ] || fail "the stick did not stay where it was let go"
  # The keys' steps stay: from 25 % one press of r goes on to the next step, 40 %.
  xdotool key r
  [ "$(shown 'RIGHT_H [r/f]')" = " 40.00%" ] || fail "r after a drag: $(shown 'RIGHT_H [r/f]')"
  # Dragging up raises a stick too (the right vertical at 430,45, centred in mode 2).
  xdotool mousemove --window "$wid" 460 52 mousedown 1
  xdotool mousemove --window "$wid" 460 44
  sleep 0.2
  [ "$(shown 'RIGHT_V [e/d]')" = "  8.00%" ] || fail "dragging up 8 px: $(shown 'RIGHT_V [e/d]')"
  xdotool mouseup 1
  # With the right button the stick springs back to the centre when let go.
  xdotool mousemove --window "$wid" 460 72 mousedown 3
  xdotool mousemove --window "$wid" 443 72
  sleep 0.2
  [ "$(shown 'LEFT_H [w/s]')" = "-17.00%" ] || fail "right-button drag: $(shown 'LEFT_H [w/s]')"
  xdotool mouseup 3
  sleep 0.2
  [ "$(shown 'LEFT_H [w/s]')" = "  0.00%" ] || fail "the stick did not spring back"
  # The screen is still touched everywhere else.
  xdotool mousemove --window "$wid" 100 72 mousedown 1
  sleep 0.2
  shown 'LEFT_H [w/s]' >/dev/null
  [ "$(touch_line)" = "Touch: down 100,50" ] || fail "no touch at 100,50: $(touch_line)"
  xdotool mouseup 1
  # One value per line, the channels among them.
  grep -q '^Ch3=-100.00%$' out.txt || fail "no line of its own for channel 3"
  finish
  echo "PASS: stick value boxes dragged in 1 % steps, keys step on, right button springs back"
  ;;

zoom)
  start --zoom 2
  geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
  # 2 x 320 + the 340 of the value panel; 2 x 240 + 22 above and below.
  [ "$geometry" = "980x524" ] || fail "zoomed window is $geometry, not 980x524"
  # The screen must not change between the two screen shots around the window shot.
  match=""
  for try in 1 2 3; do
    n=$(grep -c '^Screenshot saved' out.txt || true)
    xdotool key F12 shift+F12 F12
    wait_for "^Window screenshot saved: .*window00$try.bmp" || fail "no window screenshot"
    for _ in $(seq 1 50); do
      [ "$(grep -c '^Screenshot saved' out.txt)" -ge $((n + 2)) ] && break
      sleep 0.1
    done
    a=$(printf 'screenshot%03d.bmp' $((n + 1)))
    b=$(printf 'screenshot%03d.bmp' $((n + 2)))
    if [ "$(bmp same "$a" "$b")" = yes ]; then
      match=$a
      win=$(printf 'window%03d.bmp' "$try")
      break
    fi
  done
  [ -n "$match" ] || fail "the screen kept changing"
  [ "$(bmp size "$win")" = "980x524" ] || fail "window shot is $(bmp size "$win")"
  result=$(bmp zoomed "$win" "$match" 2 22)
  [ "$result" = ok ] || fail "the zoomed screen is not the screen doubled: $result"
  # A click inside the zoomed screen touches the screen point under it.
  xdotool mousemove --window "$wid" 201 123 mousedown 1
  sleep 0.2
  shown 'LEFT_H [w/s]' >/dev/null
  [ "$(touch_line)" = "Touch: down 100,50" ] || fail "click at 201,123: $(touch_line)"
  xdotool mousemove --window "$wid" 639 501
  sleep 0.2
  shown 'LEFT_H [w/s]' >/dev/null
  [ "$(touch_line)" = "Touch: down 319,239" ] || fail "click at 639,501: $(touch_line)"
  xdotool mouseup 1
  # F9 steps on to three times and back to the plain window.
  xdotool key F9
  sleep 0.5
  geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "1300x764" ] || fail "after F9 the window is $geometry, not 1300x764"
  xdotool key F9
  sleep 0.5
  geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "660x284" ] || fail "after F9 again the window is $geometry, not 660x284"
  finish
  echo "PASS: the screen zoomed 2x is the screen with every pixel doubled; touches map back"
  ;;

telemetry)
  # FrSky telemetry; the model's main screen has a box of TelemV1 at 20,118 and one of RSSI at
  # 20,90. The alarm watches Volt1 (2 decimals) and fires at or below 5.00 V.
  sed -i 's/^source=RSSI$/source=Volt1/; s/^value=40$/value=500/' "$root/models/model1.ini"
  grep -q '^source=Volt1$' "$root/models/model1.ini" || fail "the model has no alarm to change"
  start --telemetry --print-sounds
  panel=$(timeout 20 xdotool search --sync --name '^Tavrin telemetry$' | head -n 1) ||
    fail "no telemetry panel"
  type_volt1() { # raw value; the second row of the panel is identifier 2, TelemV1
    xdotool windowfocus --sync "$panel"
    xdotool mousemove --window "$panel" 170 67 click --repeat 3 1
    xdotool key ctrl+a BackSpace
    xdotool type "$1"
    xdotool key Return
    sleep 0.3
    xdotool windowfocus --sync "$wid"
  }
  box_pixel() { # shot x y
    bmp pixel "$1" "$2" "$3"
  }
  type_volt1 720
  sleep 2.5
  sounds_before=$(grep -c '^Sound: ' out.txt || true)
  xdotool key F12
  wait_for 'screenshot001.bmp' || fail "no screenshot"
  [ "$(shown 'TelemV1')" = "7.20V fresh" ] || fail "the panel shows '$(shown TelemV1)'"
  normal=$(box_pixel screenshot001.bmp 25 124)
  [ "$(box_pixel screenshot001.bmp 25 96)" = "$normal" ] || fail "the two boxes differ at 7.20 V"
  sleep 2
  [ "$(grep -c '^Sound: ' out.txt || true)" = "$sounds_before" ] || fail "7.20 V sounded"

  type_volt1 450
  for _ in $(seq 1 40); do
    [ "$(grep -c '^Sound: ' out.txt || true)" -gt "$sounds_before" ] && break
    sleep 0.1
  done
  [ "$(grep -c '^Sound: ' out.txt || true)" -gt "$sounds_before" ] || fail "4.50 V did not sound"
  # The alarm tune's first note is E6 (1319 Hz) in the staged sounds.
  grep '^Sound: ' out.txt | tail -n 1 | grep -q '^Sound: 1319 Hz' || fail "not the alarm tune"
  sleep 0.5
  xdotool key F12
  wait_for 'screenshot002.bmp' || fail "no second screenshot"
  alarm=$(box_pixel screenshot002.bmp 25 124)
  [ "$alarm" != "$normal" ] || fail "the alarmed box kept its normal style ($normal)"
  [ "$(box_pixel screenshot002.bmp 25 96)" = "$normal" ] || fail "the RSSI box changed too"

  # Receiver off: nothing arrives, the values go stale within two 5 s periods and every
  # telemetry box turns to the same style as the alarmed one.
  xdotool windowfocus --sync "$panel"
  xdotool mousemove --window "$panel" 20 17 click 1
  xdotool windowfocus --sync "$wid"
  stale=""
  for _ in $(seq 1 24); do
    sleep 0.5
    [ "$(shown 'TelemV1')" = "4.50V stale" ] && stale=yes && break
  done
  [ -n "$stale" ] || fail "the value did not go stale: '$(shown TelemV1)'"
  grep -q '^Telemetry: receiver absent$' out.txt || fail "the receiver still shows as present"
  sleep 0.5
  xdotool key F12
  wait_for 'screenshot003.bmp' || fail "no third screenshot"
  [ "$(box_pixel screenshot003.bmp 25 96)" = "$alarm" ] || fail "the stale RSSI box is not negative"
  finish
  echo "PASS: typed telemetry reaches the boxes, sounds its alarm, and goes stale without receiver"
  ;;

gamepad)
  mkfifo pad
  cat >pad.map <<'MAP'
# right stick horizontal, left stick vertical (reversed, as a pad's Y axis grows downwards)
a3=1
a1=-2, b304=z   # the south button flips the gear switch
MAP
  start --gamepad-map pad.map --gamepad-device pad
  wait_for "^Gamepad: .* on pad$" || fail "the pipe was not taken as a device"
  events() { # type code value ... : written as one device would, then held open a moment
    timeout 10 python3 - "$@" <<'PY' >pad
import struct, sys, time
a = [int(v) for v in sys.argv[1:]]
out = sys.stdout.buffer
for i in range(0, len(a), 3):
    out.write(struct.pack('llHHi', 0, 0, a[i], a[i + 1], a[i + 2]))
    out.write(struct.pack('llHHi', 0, 0, 0, 0, 0))  # the report's end
    out.flush()
    time.sleep(0.05)
time.sleep(1.5)
PY
  }
  # Over the range -32768..32767 (a pipe cannot say its range): 16384 is 3/4 of the way up,
  # +50 %; -32768 is the bottom, -100 %, reversed +100 %. Button 304 down and up: z once.
  events 3 3 16384 3 1 -32768 1 304 1 1 304 0 &
  writer=$!
  sleep 1
  [ "$(shown 'RIGHT_H [r/f]')" = " 50.00%" ] || fail "axis 3: RIGHT_H '$(shown 'RIGHT_H [r/f]')'"
  [ "$(shown 'LEFT_V [q/a]')" = "100.00%" ] || fail "axis 1: LEFT_V '$(shown 'LEFT_V [q/a]')'"
  [ "$(shown 'GEAR0 [z]')" = "-100.00%" ] || fail "button 304 did not flip the gear switch"
  wait "$writer"
  wait_for '^Gamepad: pad gone$' 40 || fail "the closed pipe was not let go"
  # Plugged in again: taken up at the next look, and -16384 is a quarter of the way, -50 %.
  events 3 3 -16384 &
  writer=$!
  for _ in $(seq 1 50); do
    [ "$(grep -c '^Gamepad: .* on pad$' out.txt)" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(grep -c '^Gamepad: .* on pad$' out.txt)" -ge 2 ] || fail "the device was not taken again"
  sleep 0.3
  [ "$(shown 'RIGHT_H [r/f]')" = "-50.00%" ] || fail "after replugging: '$(shown 'RIGHT_H [r/f]')'"
  wait "$writer"
  finish
  # A mapping that makes no sense is refused before the window opens.
  code=0
  "$emu" --gamepad 'a3=7' >bad.txt 2>&1 || code=$?
  [ "$code" -eq 2 ] || fail "a bad mapping gave exit code $code"
  grep -q 'stick input 1..4' bad.txt || fail "no reason given for the bad mapping"
  "$emu" --gamepad 'a0=-3 b305=ENTER' --help | grep -q 'a0=-3 b305=ENTER' ||
    fail "--help does not show the mapping in force"
  echo "PASS: recorded gamepad events move sticks and switches; the pipe is let go and retaken"
  ;;
realtiming)
  # A ZARN model (shipped model 4) at the transmitter's speed: thousands of packets a few
  # seconds, with the time in milliseconds and three decimals; the default counts milliseconds.
  printf 'current_model=4\n' >"$root/tx.ini"
  grep -q '^protocol=ZARN$' "$root/models/model4.ini" || fail "model 4 is not a ZARN model"
  start --real-timing --radio-log radio.log
  sleep 3
  finish
  packets=$(grep -c ' CYRF6936 ch=' radio.log || true)
  [ "$packets" -ge 100 ] || fail "only $packets packets in 3 s at real speed"
  grep ' CYRF6936 ch=' radio.log | grep -qv '^[0-9]*\.[0-9][0-9][0-9] ' &&
    fail "a radio log line without microseconds: $(grep -v '^[0-9]*\.' radio.log | head -n 1)"
  start --radio-log radio.log
  sleep 3
  finish
  slow=$(grep -c ' CYRF6936 ch=' radio.log || true)
  [ "$slow" -lt 10 ] || fail "$slow packets in 3 s with a millisecond per timer unit"
  grep -q '^[0-9]*\.' radio.log && fail "decimals in the default radio log"
  echo "PASS: real radio timing sends at the transmitter's rate, the default a thousand times slower"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
