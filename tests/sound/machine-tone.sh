#!/bin/sh
# machine-tone.sh TESTRUN ROMS [PROGRAM OPTIONS]: BASIC pokes a sawtooth at F 7382 into voice 1
# of the booted machine; the recording must hold that tone, 433.5 Hz at PAL's clock.
set -eu
testrun=$1
roms=$2
shift 2
if [ ! -f "$roms/kernal" ]; then
    echo "skipped: $roms/kernal not found"
    exit 77
fi
command -v sox >/dev/null || { echo "skipped: no sox"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$testrun" --roms "$roms" \
    --type 'POKE54296,15:POKE54277,9:POKE54278,0:POKE54273,28:POKE54272,214:POKE54276,33\r' \
    --wav "$dir/t.wav" --run-cycles 2000000 -- "$@" >/dev/null
pitch=$(sh "$(dirname "$0")/pitch.sh" "$dir/t.wav")
echo "$pitch"
echo "$pitch" | awk '{ d = $1 - 433.5; exit !(d > -1 && d < 1) }'
