#!/bin/sh
# golden.sh TESTRUN ROMS SUMS ENGINEMODEL METHOD [--print]: what Sidra plays, to the byte. Records
# through zuvo-testrun (--wav) the project's test tunes in SID-player mode and 20 s of the booted
# machine with three filtered voices (BASIC pokes the voices zuvo-bench --sid plays: sawtooth,
# pulse and noise through the low-pass, volume 15), on engine and model ENGINEMODEL (256 the
# 6581, 257 the 8580) with sampling method METHOD, and compares each file's md5 with its line in
# SUMS. --print prints the lines instead. Exit 0 when all match, 1 when one differs or a run
# fails, 77 without the ROMs or the assembler, 2 on usage errors.
set -u
[ $# -ge 5 ] || { echo "usage: golden.sh TESTRUN ROMS SUMS ENGINEMODEL METHOD [--print]" >&2; exit 2; }
testrun=$1 roms=$2 sums=$3 model=$4 method=$5
print=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$roms/kernal" ]; then
    echo "skipped: $roms/kernal not found"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sh "$here/../psid/make-tunes.sh" "$dir/tunes" >"$dir/make.log" 2>&1
rc=$?
[ $rc -eq 0 ] || { cat "$dir/make.log"; exit $rc; }

fail=0
engine="-sidenginemodel $model -sidrasamp $method"
# record NAME TESTRUN-OPTIONS...
record() {
    name=$1; shift
    file="$dir/$model-$method-$name.wav"
    # shellcheck disable=SC2086
    if ! "$testrun" --roms "$roms" --wav "$file" "$@" >"$dir/run.log" 2>&1; then
        echo "$name: zuvo-testrun failed"; cat "$dir/run.log"; fail=1; return
    fi
    sum=$(md5sum <"$file" | cut -d' ' -f1)
    line="$sum  $model-$method-$name"
    if [ "$print" = --print ]; then
        echo "$line"
    elif ! grep -qx "$line" "$sums"; then
        echo "$model-$method-$name: md5 $sum, want $(grep " $model-$method-$name\$" "$sums" | cut -d' ' -f1)"
        fail=1
    fi
}

for tune in "$dir"/tunes/*; do
    name=$(basename "$tune")
    # shellcheck disable=SC2086
    record "${name%%.*}" --run-cycles 2000000 -- $engine -zsid "$tune"
done
# shellcheck disable=SC2086
record three-voices \
    --type 'POKE54272,37:POKE54273,29:POKE54277,0:POKE54278,240:POKE54276,33\r'\
'POKE54279,0:POKE54280,43:POKE54282,0:POKE54283,8:POKE54284,0\r'\
'POKE54285,240:POKE54283,65:POKE54286,0:POKE54287,64:POKE54291,0\r'\
'POKE54292,240:POKE54290,129:POKE54293,0:POKE54294,64:POKE54295,135:POKE54296,31\r' \
    --run-cycles 20000000 -- $engine
exit $fail
