#!/bin/sh
# The pitch meter against sox's own tones: a sine and a sawtooth at 440 Hz, a stereo file of
# 1000 and 1500 Hz read channel by channel, and silence, which must give "no tone" and exit 1.
set -u
here=$(dirname "$0")
command -v sox >/dev/null || { echo "skipped: sox not installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

expect() {
    want=$1; shift
    got=$("$here/pitch.sh" "$@" 2>/dev/null)
    if [ "$got" != "$want" ]; then
        echo "pitch.sh $*: got '$got', want '$want'"
        fail=1
    fi
}

sox -n -r 44100 -b 16 "$dir/sine.wav" synth 3 sine 440
sox -n -r 44100 -b 16 "$dir/saw.wav" synth 3 sawtooth 440 vol 0.5
sox -n -r 44100 -b 16 -c 2 "$dir/stereo.wav" synth 3 sine 1000 sine 1500
sox -n -r 44100 -b 16 "$dir/silence.wav" trim 0 3
expect "440.00 Hz" "$dir/sine.wav"
expect "440.00 Hz" "$dir/saw.wav"
expect "1000.00 Hz" "$dir/stereo.wav" 1 500 2000
expect "1500.00 Hz" "$dir/stereo.wav" 2 500 2000
expect "no tone" "$dir/silence.wav"
"$here/pitch.sh" "$dir/silence.wav" >/dev/null 2>&1
[ $? -eq 1 ] || { echo "silence: exit status is not 1"; fail=1; }
"$here/pitch.sh" "$dir/sine.wav" 1 100 >/dev/null 2>&1
[ $? -eq 2 ] || { echo "LOW without HIGH: exit status is not 2"; fail=1; }
exit $fail
