#!/bin/sh
# A gate-on reaches ENV3 255 within 10 % of the data sheet's attack time, for every attack rate
# (2 ms to 8 s), through zuvo-sidrender ($ZUVO_SIDRENDER) with the given engine.
set -u
render=${ZUVO_SIDRENDER:-zuvo-sidrender}
engine=${1:-brisk}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
clock=985248
fail=0
a=0
for ms in 2 8 16 24 38 56 68 80 100 250 500 800 1000 3000 5000 8000; do
    # ENV3 read 400 times up to 1.2 x the attack time.
    end=$((clock / 1000 * ms * 12 / 10))
    every=$((end / 400 + 1))
    {
        echo "0 0x18 0x0f"
        echo "0 0x13 $((a * 16))"
        echo "0 0x14 0xf0"
        echo "10 0x12 0x01"
        c=$every
        while [ $c -le $end ]; do echo "$((c + 10)) read 0x1c"; c=$((c + every)); done
    } > "$dir/a$a.txt"
    got=$("$render" --engine "$engine" --script "$dir/a$a.txt" --cycles $((end + 20)) |
          awk -v clock=$clock '$3 == 255 { printf "%.3f", ($1 - 10) * 1000 / clock; exit }')
    if [ -z "$got" ] || ! awk -v g="$got" -v w=$ms 'BEGIN { exit !(g >= w * 0.9 && g <= w * 1.1) }'; then
        echo "attack $a: ENV3 255 after ${got:-never} ms, want $ms ms +- 10 %"
        fail=1
    else
        echo "attack $a: $got ms (data sheet $ms ms)"
    fi
    a=$((a + 1))
done
exit $fail
