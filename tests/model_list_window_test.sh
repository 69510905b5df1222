#!/usr/bin/env bash
# Starts the real emulator in a virtual X display and loads another model through the model
# list with keys only; the main screen must then show that model's name.
#   model_list_window_test.sh EMULATOR BUILD_DIR
# The name is compared, pixel for pixel, with the main screen of a run that starts straight on
# that model (the screenshot key F12 writes the screen as a BMP file).
set -euo pipefail
emu=$1
build=$2

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap '[ -n "${TAVRIN_KEEP:-}" ] && cp "$work"/*.bmp "$TAVRIN_KEEP"/ 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$build/filesystem" "$work/"
cd "$work"
fs=filesystem/zarn8

fail() { echo "FAIL: $*"; echo "--- emulator output:"; cat out.txt 2>/dev/null; exit 1; }

wait_for() { # pattern [tries]
  for _ in $(seq 1 "${2:-50}"); do
    grep -q -- "$1" out.txt && return 0
    sleep 0.1
  done
  return 1
}

# A button press as the transmitter sees it: held for a few scans.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.35
}

start() { # model
  printf 'current_model=%s\nsplash_delay=0\n' "$1" >"$fs/tx.ini"
  "$emu" >out.txt 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --name '^Tavrin$' | head -n 1) || fail "no window"
  wait_for '^Start$' || fail "no Start line"
  xdotool windowfocus --sync "$wid"
  sleep 1
}

screenshot() { # into the file named
  local count
  count=$(grep -c '^Screenshot saved: ' out.txt || true)
  xdotool key F12
  for _ in $(seq 1 50); do
    [ "$(grep -c '^Screenshot saved: ' out.txt || true)" -gt "$count" ] && break
    sleep 0.1
  done
  local shot
  shot=$(sed -n 's/^Screenshot saved: //p' out.txt | tail -n 1)
  [ -f "$shot" ] || fail "no screenshot"
  mv "$shot" "$1"
}

stop() {
  xdotool key apostrophe
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "the power key did not end the emulator"
  fi
  wait "$pid" || true
}

# The model-name box of the main screen, (96, 8) 128 x 24, as hex, from a 320 x 240 BMP of
# 24 bits stored bottom-up.
name_box() {
  local row hex=""
  for row in $(seq 8 31); do
    hex+=$(od -An -v -tx1 -j $((54 + (239 - row) * 960 + 96 * 3)) -N $((128 * 3)) "$1" | tr -d ' \n')
  done
  echo "$hex"
}

# Model 2 is "Heli 450", model 1 "Trainer Plane"; neither binds at start (model 3, Hubsan,
# does, under a dialog).
start 2
screenshot heli.bmp
stop

start 1
screenshot plane.bmp
[ "$(name_box plane.bmp)" != "$(name_box heli.bmp)" ] || fail "the two names look alike"
# Each menu opens with its first row selected.
press Return # the main menu, on the model menu
press Return # the model menu, on model setup
press Return # model setup
press Down   # the "File" selector, at "Load..."
press Return # the model list, on model 1
press Down   # model 2
press Return # load it and go back to model setup
press Escape # the model menu
press Escape # the main menu
press Escape # the main screen
sleep 0.5
screenshot loaded.bmp
stop
grep -q '^current_model=2$' "$fs/tx.ini" || fail "tx.ini does not hold model 2 as the current one"
[ "$(name_box loaded.bmp)" = "$(name_box heli.bmp)" ] || fail "the main screen does not show model 2's name"
cmp -s <(od -An -v -tx1 -j 54 loaded.bmp) <(od -An -v -tx1 -j 54 plane.bmp) && fail "the screen did not change"
echo "PASS: model 2 loaded through the list with keys; the main screen shows its name"
