#!/usr/bin/env bash
# Starts the real emulator in a virtual X display and drives it with real X events, checking the
# effects from outside.
#   window_test.sh EMULATOR BUILD_DIR power
#       the window, the start lines, and the power key ending the program with code 0
#   window_test.sh EMULATOR BUILD_DIR nofs
#       started where there is no file system: the console and the screen say what is missing
#       and where it looked; the power key still ends it
#   window_test.sh EMULATOR BUILD_DIR sourcetree
#       started on the source tree's file system (no media): it says so and writes nothing
#   window_test.sh EMULATOR BUILD_DIR frame SIM_FRAME_TOOL
#       the menu opened with Return: the window's screenshot has the pixels of the simulated
#       host's screen after the same press
#   window_test.sh EMULATOR BUILD_DIR signal
#       a trim moved, then SIGTERM: the change saved and the program ended with code 0, as the
#       power key does
#   window_test.sh EMULATOR BUILD_DIR interact CLOSE_TOOL
#       keys and mouse read back from the value panel (F11 prints it), the screenshot key (F12),
#       and closing the window, answered with "Exit"
set -euo pipefail
emu=$1
build=$2
mode=$3
close_tool=${4:-}

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

source_tree=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case "$mode" in
  nofs) ;;
  sourcetree) cp -r "$source_tree/filesystem" "$work/" ;;
  *) cp -r "$build/filesystem" "$work/" ;;
esac
cd "$work"
files_before=$(find . -type f -exec md5sum {} + | sort)

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; exit 1; }

wait_for() { # pattern [tries]
  for _ in $(seq 1 "${2:-50}"); do
    grep -q -- "$1" out.txt && return 0
    sleep 0.1
  done
  return 1
}

wait_exit() {
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "$1 did not end the emulator"
  fi
  code=0
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code after $1"
}

# The signal and frame tests start on model 1 without the splash: model 1 does not bind at
# start, so no dialog takes the keys and the screen depends on nothing but them.
if [ "$mode" = signal ] || [ "$mode" = frame ]; then
  printf 'current_model=1\nsplash_delay=0\n' >filesystem/zarn8/tx.ini
fi
"$emu" >out.txt 2>&1 &
pid=$!

wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "660x284" ] || fail "window is $geometry, not 660x284"
wait_for '^Start$' || fail "no Start line"
grep -q "^Changing directory to: 'filesystem/zarn8'$" out.txt || fail "no file system line"

# The screenshot's rows 4..30 (where the message stands) hold white text.
text_on_screen() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
off, w, h = struct.unpack_from('<I', b, 10)[0], *struct.unpack_from('<ii', b, 18)
stride = (w * 3 + 3) & ~3
white = 0
for y in range(4, 31):
    row = off + (y if h < 0 else abs(h) - 1 - y) * stride
    for x in range(w):
        if min(b[row + 3 * x:row + 3 * x + 3]) >= 0xF0:
            white += 1
sys.exit(0 if white > 100 else 1)
PY
}

if [ "$mode" = nofs ] || [ "$mode" = sourcetree ]; then
  if [ "$mode" = nofs ]; then
    wait_for "^No file system: there is no folder filesystem/zarn8 in $work\\. " ||
      fail "no message naming the missing folder and where it looked"
  else
    wait_for "^The file system $work/filesystem/zarn8 has no media " ||
      fail "no message about the missing media"
  fi
  xdotool windowfocus --sync "$wid"
  sleep 0.3
  xdotool key F12
  wait_for '^Screenshot saved: ' || fail "no screenshot message"
  text_on_screen "$work/screenshot001.bmp" || fail "the screen shows no message"
  rm -f "$work/screenshot001.bmp"
  xdotool key apostrophe
  wait_exit "the power key"
  [ "$(find . -type f ! -name out.txt -exec md5sum {} + | sort)" = "$files_before" ] ||
    fail "files were written or changed"
  echo "PASS: $mode: what is missing and where it looked, on the console and the screen; nothing written"
  exit 0
fi
xdotool windowfocus --sync "$wid"
sleep 0.5

if [ "$mode" = power ]; then
  xdotool key apostrophe
  wait_exit "the power key"
  # Without a sound card: one line saying so, and nothing from the sound library's probing.
  [ "$(grep -c '^Sound is off: ' out.txt)" -le 1 ] || fail "more than one sound line"
  ! grep -qiE 'alsa|jack|portaudio|pcm|snd_' out.txt || fail "the sound library printed"
  echo "PASS: window 660x284, start lines printed, power key ended it with code 0"
  exit 0
fi

if [ "$mode" = frame ]; then
  sleep 0.5
  xdotool key Return
  sleep 0.7
  xdotool key F12
  wait_for '^Screenshot saved: ' || fail "no screenshot message"
  mkdir sim
  "$close_tool" filesystem/zarn8 sim wait:1000 press:ENTER wait:700 >/dev/null ||
    fail "the simulated host gave no screen"
  python3 - screenshot001.bmp sim/screenshot001.bmp <<'PY' || fail "the screens differ"
import struct, sys
def pixels(name):
    b = open(name, 'rb').read()
    off = struct.unpack_from('<I', b, 10)[0]
    w, h = struct.unpack_from('<ii', b, 18)
    return w, abs(h), b[off:]
(w, h, a), (w2, h2, b) = pixels(sys.argv[1]), pixels(sys.argv[2])
if (w, h) != (w2, h2) or (w, h) != (320, 240):
    sys.exit("sizes %dx%d and %dx%d" % (w, h, w2, h2))
differ = sum(1 for i in range(0, min(len(a), len(b)) - 2, 3) if a[i:i + 3] != b[i:i + 3])
print("pixels that differ:", differ)
sys.exit(1 if differ or len(a) != len(b) else 0)
PY
  xdotool key apostrophe
  wait_exit "the power key"
  echo "PASS: the window shows the simulated host's screen, pixel for pixel"
  exit 0
fi

if [ "$mode" = signal ]; then
  models() { md5sum filesystem/zarn8/models/*.ini; } # the current model is one of them
  before=$(models)
  xdotool key shift+a shift+a shift+a
  sleep 0.5
  kill -TERM "$pid"
  wait_exit "SIGTERM"
  [ "$(models)" != "$before" ] || fail "the moved trim was not saved"
  ! ls filesystem/zarn8/models/*.tmp >/dev/null 2>&1 || fail "a temporary file was left"
  echo "PASS: SIGTERM saved the change and ended the emulator with code 0"
  exit 0
fi

# Mode 2 starts with the throttle (left vertical) at the bottom; e moves the right vertical.
xdotool key e e e r
xdotool mousemove --window "$wid" 100 72 mousedown 1
sleep 0.3
xdotool key F11
wait_for '^Touch:' || fail "F11 printed no values"
grep -q 'LEFT_V \[q/a\]=-100.00%' out.txt || fail "left vertical not at -100 %"
grep -q 'RIGHT_V \[e/d\]= 60.00%' out.txt || fail "three presses of e are not 60 %"
grep -q 'RIGHT_H \[r/f\]= 20.00%' out.txt || fail "r did not move the right stick"
grep -q 'GEAR0 \[z\]=100.00%' out.txt || fail "gear switch not in position 0"
grep -q '^Touch: down 100,50$' out.txt || fail "mouse press not seen as a touch at 100,50"
xdotool mouseup 1
xdotool key z F11
wait_for 'GEAR0 \[z\]=-100.00%' || fail "z did not flip the gear switch"

xdotool key F12
wait_for '^Screenshot saved: ' || fail "no screenshot message"
shot=$(sed -n 's/^Screenshot saved: //p' out.txt | head -n 1)
[ "$shot" = "$work/screenshot001.bmp" ] || fail "screenshot at '$shot'"
[ "$(stat -c %s "$shot")" -eq 230454 ] || fail "screenshot has the wrong size"

# The question is a new window; answering it with Return takes its default button, "Exit".
before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)
"$close_tool" "$wid"
dialog=""
for _ in $(seq 1 50); do
  dialog=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort) | head -n 1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "closing the window asked nothing"
kill -0 "$pid" 2>/dev/null || fail "the emulator ended before the question was answered"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool key Return
wait_exit "answering Exit"
echo "PASS: keys, mouse, value panel, screenshot and the close question"
