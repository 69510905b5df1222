#!/usr/bin/env bash
# The headless runner from outside: exit codes, messages, files, and the same output twice.
#   script_test.sh RUNNER SCRIPTS_DIR examples|failing|syntax|paths|determinism
set -euo pipefail
runner=$1
scripts=$2
mode=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; for f in out*.txt err*.txt; do [ -f "$f" ] && { echo "--- $f:"; cat "$f"; }; done; exit 1; }

run() { # expected-code out-file script [options...]
  local want=$1 outf=$2 script=$3
  shift 3
  local code=0
  "$runner" "$@" "$script" >"$outf" 2>"err-$outf" || code=$?
  [ "$code" -eq "$want" ] || fail "$script: exit code $code, not $want"
}

png_ok() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

case $mode in
examples)
  mkdir shots
  run 0 out-check.txt "$scripts/check_trainer_plane.txt"
  # Its last line prints every channel with the sticks back at their start positions.
  grep -qx 'Ch1=0.00% Ch2=0.00% Ch3=-100.00% Ch4=0.00% Ch5=-100.00% Ch6=-100.00% Ch7=0.00% Ch8=0.00% Ch9=0.00% Ch10=0.00% Ch11=0.00% Ch12=0.00%' out-check.txt \
    || fail "no channel printout"
  run 0 out-menus.txt "$scripts/menu_screenshots.txt" --out shots
  for f in main menu-main menu-model menu-transmitter; do
    png_ok "shots/$f.png" || fail "shots/$f.png is not a PNG"
  done
  [ "$(stat -c %s shots/main-again.bmp)" -eq 230454 ] || fail "main-again.bmp has the wrong size"
  [ "$(ls shots | wc -l)" -eq 5 ] || fail "other files in the output folder: $(ls shots)"
  echo "PASS: both example scripts"
  ;;
failing)
  # Mode 2 starts with the throttle stick (LEFT_V) at the bottom: Ch3 of model 1 is -100 %.
  printf 'model 1\nwait 500\nexpect Ch3 -100\n# wrong on purpose\nexpect Ch3 50 0.5\nexpect LEFT_V -100\n' > wrong.txt
  run 1 out.txt wrong.txt
  grep -qx 'FAIL line 5: Ch3 is -100.00%, expected 50.00% within 0.50 (at [0-9]* ms)' out.txt \
    || fail "no clear failure message"
  [ "$(wc -l < out.txt)" -eq 1 ] || fail "more than the failure was printed"
  printf 'screenshot shot.png\nmodel 99\n' > missing.txt
  run 1 out2.txt missing.txt
  grep -q '^ERROR line 2: no model 99' out2.txt || fail "a missing model was not reported"
  echo "PASS: a wrong expectation and a missing model end with code 1 and say where"
  ;;
syntax)
  printf 'screenshot first.png\nwait 10\n  set RIGHT_V 101\n' > bad.txt
  run 2 out.txt bad.txt
  grep -qx 'bad.txt:3:15: '"'"'101'"'"' is out of range -100.00..100.00' err-out.txt \
    || fail "no line and column for an out-of-range value"
  [ ! -e first.png ] || fail "a command ran before the syntax error was reported"
  printf 'wait 10\nprss Enter\n' > bad2.txt
  run 2 out2.txt bad2.txt
  grep -qx "bad2.txt:2:1: unknown command 'prss'" err-out2.txt || fail "unknown command"
  printf 'poweroff\nwait 10\n' > bad3.txt
  run 2 out3.txt bad3.txt
  grep -qx "bad3.txt:2:1: nothing can follow poweroff" err-out3.txt || fail "command after poweroff"
  # From standard input, and bad command lines.
  code=0
  printf 'wait 10\nexpect RIGHT_H 5\n' | "$runner" >out4.txt 2>&1 || code=$?
  [ "$code" -eq 1 ] && grep -q '^FAIL line 2: RIGHT_H is 0.00%, expected 5.00%' out4.txt \
    || fail "a script on standard input did not run"
  code=0; "$runner" --bogus >out5.txt 2>&1 || code=$?
  [ "$code" -eq 2 ] || fail "an unknown option gave $code"
  code=0; "$runner" --out nowhere bad.txt >out6.txt 2>&1 || code=$?
  [ "$code" -eq 2 ] && grep -q "no folder 'nowhere'" out6.txt || fail "a missing --out folder"
  code=0; "$runner" --fs nowhere bad2.txt >out7.txt 2>&1 || code=$?
  [ "$code" -eq 2 ] || fail "a syntax error must come before a missing file system"
  printf 'wait 1\n' > ok.txt
  code=0; "$runner" --fs nowhere ok.txt >out8.txt 2>&1 || code=$?
  [ "$code" -eq 2 ] && grep -q "no file system at 'nowhere'" out8.txt || fail "a missing --fs"
  "$runner" --help | grep -q '^Usage: ' || fail "no usage"
  echo "PASS: syntax errors name line and column and run nothing; bad command lines end with 2"
  ;;
paths)
  mkdir out inner
  for name in ../escape.png /tmp/escape.png inner/../../escape.png; do
    printf 'screenshot %s\n' "$name" > esc.txt
    run 2 out.txt esc.txt --out out
  done
  [ ! -e escape.png ] && [ ! -e /tmp/escape.png ] || fail "a script wrote outside its folder"
  printf 'screenshot inner/ok.bmp\n' > ok.txt
  run 1 out.txt ok.txt --out out   # out/inner does not exist
  grep -q "^ERROR line 1: cannot write 'inner/ok.bmp'" out.txt || fail "no error for a missing folder"
  [ -z "$(ls out)" ] || fail "left files behind: $(ls out)"
  echo "PASS: file names stay inside the output folder"
  ;;
determinism)
  cat > twice.txt <<'SCRIPT'
model 10
wait 3700
record start channels.csv 20
radiolog start radio.log
set RIGHT_H -100
wait 250
drag 40 120 280 120 300
set LEFT_V 30
press Enter
wait 300
screenshot menu.png
screenshot menu.bmp
press Exit
wait 300
print
print inputs
print telemetry
record stop
radiolog stop
screenshot main.png
SCRIPT
  for n in 1 2; do
    mkdir "run$n"
    run 0 "out$n.txt" twice.txt --out "run$n" --console
  done
  cmp out1.txt out2.txt || fail "the output differs between two runs"
  for f in channels.csv radio.log menu.png menu.bmp main.png; do
    [ -s "run1/$f" ] || fail "run1/$f is missing or empty"
    cmp "run1/$f" "run2/$f" || fail "$f differs between two runs"
  done
  echo "PASS: two runs give the same output and files, byte for byte"
  ;;
*)
  echo "unknown mode $mode"; exit 2 ;;
esac
