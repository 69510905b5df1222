#!/usr/bin/env bash
# Every file the emulator reads, made hostile in five ways -- cut short, random bytes, NUL bytes
# inside its lines, huge numbers, overlong lines -- each in a fresh copy of the staged file
# system, with the real emulator started on it in a virtual display. Each run must come up,
# go through the splash and the menu, end on a termination signal with code 0 (the way the
# power switch ends it), and leave every file as it was: reading bad input changes nothing the
# user has.
#   hostile_files.sh EMULATOR BUILD_DIR [READER...]
set -uo pipefail
emu=$(realpath "$1")
build=$(realpath "$2")
source_tree=$(cd "$(dirname "$0")/.." && pwd)
shift 2

if [ -z "${TAVRIN_IN_XVFB:-}" ]; then
  export TAVRIN_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$emu" "$build" "$@"
fi

# reader: the files it reads, relative to the file system's root (globs allowed)
declare -A readers=(
  [tx]="tx.ini"
  [hardware]="hardware.ini"
  [model]="models/model1.ini"
  [default_model]="models/default.ini"
  [layout]="layout/default.ini"
  [theme]="media/config.ini"
  [sound]="media/sound.ini"
  [language]="language/lang.de"
  [fonts]="media/*.fon"
  [pictures]="media/*.bmp modelico/*.bmp"
  [datalog]="datalog.bin"
)
variants=(truncated random nul_inside huge_numbers overlong_lines)
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${!readers[@]}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

spoil() { # variant file
  python3 - "$1" "$2" <<'PY'
import random, re, sys
variant, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
rnd = random.Random(path + variant)
text = not any(path.endswith(e) for e in ('.fon', '.bmp', '.bin'))
if variant == 'truncated':
    data = data[:len(data) // 2 + 1]
elif variant == 'random':
    data = bytes(rnd.randrange(256) for _ in range(max(len(data), 64)))
elif variant == 'nul_inside':
    if text:
        data = b'\n'.join(l[:len(l) // 2] + b'\0' + l[len(l) // 2:] for l in data.split(b'\n'))
    else:
        data = data[:len(data) // 3] + b'\0' * 64 + data[len(data) // 3:]
elif variant == 'huge_numbers':
    if text:
        data = re.sub(rb'[0-9]+', lambda m: rnd.choice(
            [b'99999999999999999999', b'-99999999999999999999', b'4294967296', b'2147483648']),
            data)
    else:  # every header word at its largest
        data = b'\xff' * min(len(data), 64) + data[64:]
elif variant == 'overlong_lines':
    if text:
        data = b'\n'.join(l + b'x' * 400 for l in data.split(b'\n')) + b'k=' + b'9' * 100000
    else:
        data = data + b'\x7f' * 100000
open(path, 'wb').write(data)
PY
}

checksums() { (cd "$1" && find . -type f ! -name out.txt -exec md5sum {} + | sort); }

failures=0
runs=0
for reader in "${selected[@]}"; do
  for variant in "${variants[@]}"; do
    run="$work/$reader-$variant"
    mkdir -p "$run"
    cp -r "$build/filesystem" "$run/"
    fs="$run/filesystem/zarn8"
    if [ "$reader" = language ]; then
      # The translation in use is the only one there is.
      find "$fs/language" -type f ! -name lang.de -delete
      printf 'language=1\n' >> "$fs/tx.ini"
    fi
    # Files a fresh file system does not have yet: a settings file with every key, a log.
    [ -f "$fs/tx.ini" ] || cp "$source_tree/fuzz/corpus/tx/full.ini" "$fs/tx.ini"
    if [ "$reader" = datalog ] && [ ! -f "$fs/datalog.bin" ]; then
      head -c 4096 /dev/zero > "$fs/datalog.bin"
    fi
    shopt -s nullglob
    for f in ${readers[$reader]}; do
      for path in "$fs"/$f; do spoil "$variant" "$path"; done
    done
    shopt -u nullglob
    before=$(checksums "$run")
    (cd "$run" && exec "$emu" >out.txt 2>&1) &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Tavrin$' 2>/dev/null | head -n 1) || wid=""
    result=ok
    if [ -z "$wid" ]; then
      result="no window"
    else
      sleep 1
      xdotool windowfocus --sync "$wid" key Escape 2>/dev/null || true
      sleep 0.4
      xdotool key Return 2>/dev/null || true
      sleep 0.6
      kill -0 "$pid" 2>/dev/null || result="ended by itself"
    fi
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"
      [ "$result" = ok ] && result="did not end on SIGTERM"
    fi
    code=0
    wait "$pid" || code=$?
    [ "$result" = ok ] && [ "$code" -ne 0 ] && result="exit code $code"
    grep -q 'AddressSanitizer\|runtime error:' "$run/out.txt" && result="sanitizer report"
    if [ "$result" = ok ] && [ "$(checksums "$run")" != "$before" ]; then
      result="files changed: $(diff <(echo "$before") <(checksums "$run") | grep '^>' | awk '{print $3}' | tr '\n' ' ')"
    fi
    runs=$((runs + 1))
    if [ "$result" = ok ]; then
      echo "ok    $reader $variant"
    else
      failures=$((failures + 1))
      echo "FAIL  $reader $variant: $result"
      tail -n 20 "$run/out.txt" | sed 's/^/      /'
    fi
    rm -rf "$run"
  done
done
echo "$runs runs, $failures failed"
[ "$failures" -eq 0 ]
