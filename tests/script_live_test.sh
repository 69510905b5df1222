#!/usr/bin/env bash
# The real emulator in a virtual X display, driven by script commands as they come, through
# standard input or a named pipe; read back from the commands' answers and the F11 printout.
#   script_live_test.sh EMULATOR BUILD_DIR stdin|pipe
set -euo pipefail
emu=$1
build=$2
mode=$3

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$build/filesystem" "$work/"
cd "$work"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; exit 1; }

wait_for() { # pattern [tries]
  for _ in $(seq 1 "${2:-50}"); do
    grep -q -- "$1" out.txt && return 0
    sleep 0.1
  done
  return 1
}

# A path that is there and is no pipe is refused before anything starts.
echo "mine" > notapipe
code=0
"$emu" --script-pipe notapipe >refused.txt 2>&1 || code=$?
[ "$code" -eq 2 ] && grep -q "'notapipe' exists and is not a named pipe" refused.txt \
  || { cat refused.txt; fail "a plain file was taken for the pipe (code $code)"; }
[ "$(cat notapipe)" = mine ] || fail "the plain file was changed"

if [ "$mode" = stdin ]; then
  mkfifo input
  "$emu" --script-stdin <input >out.txt 2>&1 &
  pid=$!
  exec 3>input
else
  "$emu" --script-pipe commands >out.txt 2>&1 &
  pid=$!
  for _ in $(seq 1 50); do [ -p commands ] && break; sleep 0.1; done
  [ -p commands ] || fail "no named pipe made"
  exec 3>commands
fi

wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"
wait_for '^Start$' || fail "no Start line"

# In real time: the splash screen is still up, and answers come once each command is done.
echo 'set RIGHT_V 62.5' >&3
echo 'print RIGHT_V' >&3
echo 'bogus 1' >&3
echo 'switch GEAR1' >&3
echo 'wait 300' >&3
echo 'expect Ch3 -100' >&3
echo 'expect RIGHT_V 10' >&3
echo 'screenshot live.png' >&3
for _ in $(seq 1 50); do [ "$(grep -c '^@ ' out.txt)" -ge 8 ] && break; sleep 0.1; done
answers=$(grep '^@ ' out.txt | sed 's/ (at [0-9]* ms)$//')
expected='@ ok
@ RIGHT_V=62.50%
@ ERROR line 3: column 1: unknown command '"'"'bogus'"'"'
@ ok
@ ok
@ ok
@ FAIL line 7: RIGHT_V is 62.50%, expected 10.00% within 0.00
@ ok'
[ "$answers" = "$expected" ] || fail "answers were: $answers"
[ "$(head -c 4 live.png | od -An -c | tr -d ' ')" = '211PNG' ] || fail "no PNG written"

# The value panel shows what the script set.
xdotool windowfocus --sync "$wid"
sleep 0.3
xdotool key F11
wait_for '^Touch:' || fail "F11 printed no values"
grep -q 'RIGHT_V \[e/d\]= 62.50%' out.txt || fail "the value panel does not show RIGHT_V at 62.5 %"
grep -q 'GEAR1 \[z\]=100.00%' out.txt || fail "the value panel does not show the gear switch moved"

echo 'poweroff' >&3
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "poweroff did not end the emulator"
code=0
wait "$pid" || code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after poweroff"
echo "PASS: commands through $mode answered in order, value panel shows them, poweroff ends it"
