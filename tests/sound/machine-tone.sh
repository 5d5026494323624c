#!/bin/sh
# machine-tone.sh TESTRUN ROMS [PROGRAM OPTIONS]: BASIC pokes a held sawtooth at F 7493 into
# voice 1 of the booted machine; the recording must hold that tone, 440 Hz at PAL's clock. The
# tone is held (sustain 15): a fading one leaves the pitch measure, which starts at 0.5 s, with
# its tail, and on a 6581 that tail is mostly the steps the envelope makes in the output's level.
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
    --type 'POKE54296,15:POKE54277,9:POKE54278,240:POKE54273,29:POKE54272,69:POKE54276,33\r' \
    --wav "$dir/t.wav" --run-cycles 2000000 -- "$@" >/dev/null
pitch=$(sh "$(dirname "$0")/pitch.sh" "$dir/t.wav")
echo "$pitch"
echo "$pitch" | awk '{ d = $1 - 440; exit !(d > -1 && d < 1) }'
