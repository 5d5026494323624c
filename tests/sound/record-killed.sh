#!/bin/sh
# record-killed.sh ZUVO ROMS: the program recording to a WAV file at factory settings is killed
# outright after 2 s. What it recorded is in the file asked for, which sox reads, and nothing
# stray lies beside it. The start's log names the factory engine.
set -eu
zuvo=$1
roms=$2
if [ ! -f "$roms/kernal" ]; then
    echo "skipped: $roms/kernal not found"
    exit 77
fi
command -v sox >/dev/null || { echo "skipped: no sox"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$zuvo" -console -default -directory "$roms" -sounddev dummy -soundrecdev wav -soundrecarg rec.wav \
    >log.txt 2>&1 &
pid=$!
sleep 2
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
grep -F "Sidra: MOS6581, filter on, sampling rate 44100Hz - fast" log.txt
sox --i rec.wav
size=$(wc -c <rec.wav)
echo "rec.wav: $size bytes"
[ "$size" -gt 4096 ]
others=$(ls | grep -v -x -e rec.wav -e log.txt || true)
if [ -n "$others" ]; then
    echo "stray files: $others"
    exit 1
fi
