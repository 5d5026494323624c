#!/bin/sh
# engine-renders.sh ENGINE [--no-hp] [--set NAME=VALUE]...: what every SID engine must get right
# audibly. 3 s at 44100 Hz of voice 1 at frequency 7493 (440.03 Hz), attack 0, sustain 15,
# volume 15, rendered by zuvo-sidrender ($ZUVO_SIDRENDER, else from PATH):
#   sawtooth: 440 +- 1 Hz by pitch.sh;
#   not gated: one constant value after the first second;
#   low-pass: cutoff $FF gives at least 12 dB more RMS above 3 kHz than cutoff $08;
#   high-pass (left out with --no-hp): cutoff $FF at least 12 dB less below 600 Hz than $08.
# Exit 0 when all pass, 1 when one fails, 77 when sox is missing, 2 on usage errors.
set -u
here=$(cd "$(dirname "$0")" && pwd)
render=${ZUVO_SIDRENDER:-zuvo-sidrender}
[ $# -ge 1 ] || { echo "usage: engine-renders.sh ENGINE [--no-hp] [--set NAME=VALUE]..." >&2; exit 2; }
engine=$1; shift
hp=1
sets=""
while [ $# -gt 0 ]; do
    case $1 in
        --no-hp) hp=0 ;;
        --set) [ $# -ge 2 ] || exit 2; sets="$sets --set $2"; shift ;;
        *) echo "engine-renders.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
command -v sox >/dev/null || { echo "skipped: sox not installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
cycles=2955744

# voice 1 set-up and the filter registers given, one store per cycle as the CPU makes them (a chip
# may take a store a cycle late), then CONTROL.
script() {
    name=$1 control=$2 res_filt=$3 mode_vol=$4 cutoff=$5
    cat > "$dir/$name.txt" <<END
0 0x00 0x45
1 0x01 0x1d
2 0x02 0x00
3 0x03 0x08
4 0x05 0x00
5 0x06 0xf0
6 0x15 0x00
7 0x16 $cutoff
8 0x17 $res_filt
9 0x18 $mode_vol
10 0x04 $control
END
    # shellcheck disable=SC2086
    "$render" --engine "$engine" $sets --script "$dir/$name.txt" --cycles $cycles --raw "$dir/$name.raw" >/dev/null \
        || { echo "$name: zuvo-sidrender failed"; fail=1; return 1; }
    sox -t raw -r 44100 -e signed -b 16 -c 1 "$dir/$name.raw" "$dir/$name.wav"
}

stat() {  # FILE FIELD [EFFECT...]
    file=$1 field=$2; shift 2
    sox "$file" -n "$@" stats 2>&1 | awk -v f="$field" 'index($0, f) == 1 { print $NF }'
}

if script saw 0x21 0x00 0x0f 0x00; then
    got=$("$here/pitch.sh" "$dir/saw.wav" 2>/dev/null)
    if ! awk -v g="${got% Hz}" 'BEGIN { exit !(g + 0 >= 439.03 && g + 0 <= 441.03) }'; then
        echo "sawtooth: $got, want 440.03 +- 1 Hz"; fail=1
    fi
fi

if script ungated 0x20 0x00 0x0f 0x00; then
    sox "$dir/ungated.wav" "$dir/ungated1.wav" trim 1
    lo=$(stat "$dir/ungated1.wav" "Min level"); hi=$(stat "$dir/ungated1.wav" "Max level")
    [ "$lo" = "$hi" ] || { echo "not gated: min $lo, max $hi after 1 s"; fail=1; }
fi

# louder - quieter >= 12 dB
at_least_12db() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b >= 12) }'
}

if script lp_open 0x21 0x01 0x1f 0xff && script lp_closed 0x21 0x01 0x1f 0x08; then
    open=$(stat "$dir/lp_open.wav" "RMS lev dB" highpass 3000)
    closed=$(stat "$dir/lp_closed.wav" "RMS lev dB" highpass 3000)
    at_least_12db "$open" "$closed" || { echo "low-pass: above 3 kHz $open dB open, $closed dB closed"; fail=1; }
fi

if [ $hp = 1 ] && script hp_open 0x21 0x01 0x4f 0xff && script hp_closed 0x21 0x01 0x4f 0x08; then
    open=$(stat "$dir/hp_open.wav" "RMS lev dB" lowpass 600)
    closed=$(stat "$dir/hp_closed.wav" "RMS lev dB" lowpass 600)
    at_least_12db "$closed" "$open" || { echo "high-pass: below 600 Hz $open dB open, $closed dB closed"; fail=1; }
fi
exit $fail
