#!/usr/bin/env bash
# Starts the real emulator in a virtual X display, checks its window from outside and turns
# it off with the power key, sent as a real X key event.
#   window_test.sh EMULATOR BUILD_DIR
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
cd "$work"

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt; exit 1; }

"$emu" >out.txt 2>&1 &
pid=$!

wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "660x284" ] || fail "window is $geometry, not 660x284"

grep -q '^Start$' out.txt || fail "no Start line"
grep -q "^Changing directory to: 'filesystem/zarn8'$" out.txt || fail "no file system line"

xdotool windowfocus --sync "$wid"
sleep 0.5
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
echo "PASS: window 660x284, start lines printed, power key ended it with code 0"
