#!/bin/sh
# filter-bias.sh: on the 6581 the filter bias moves the cut-off. Voice 1 sawtooth at 440 Hz
# through the low-pass at cut-off $08 for 1 s, rendered by zuvo-sidrender ($ZUVO_SIDRENDER, else
# from PATH) with SidSidraFilterBias +5000 and -5000: the first must give more RMS above 3 kHz.
# Exit 0 when it does, 1 when not, 77 when sox is missing.
set -u
render=${ZUVO_SIDRENDER:-zuvo-sidrender}
command -v sox >/dev/null || { echo "skipped: sox not installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/lp.txt" <<END
0 0x00 0x45
1 0x01 0x1d
2 0x03 0x08
3 0x05 0x00
4 0x06 0xf0
5 0x15 0x00
6 0x16 0x08
7 0x17 0x01
8 0x18 0x1f
10 0x04 0x21
END
level() {
    "$render" --engine sidra --set SidModel=0 --set SidSidraFilterBias="$1" --script "$dir/lp.txt" \
        --cycles 985248 --raw "$dir/b.raw" >/dev/null || { echo "zuvo-sidrender failed" >&2; exit 1; }
    sox -t raw -r 44100 -e signed -b 16 -c 1 "$dir/b.raw" -n sinc 3000 stats 2>&1 |
        awk 'index($0, "RMS lev dB") == 1 { print $NF }'
}
up=$(level 5000)
down=$(level -5000)
echo "above 3 kHz: bias +5000 $up dB, -5000 $down dB"
awk -v u="$up" -v d="$down" 'BEGIN { exit !(u + 0 > d + 0) }'
