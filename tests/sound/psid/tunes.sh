#!/bin/sh
# tunes.sh TESTRUN ROMS: the tunes of make-tunes.sh, played in SID-player mode on Brisk: where the driver goes, the tune choice and its log lines, raster and
# CIA timing, the video standard and second SID the header asks for, a tune over the driver's
# start signature, RSID and gzip files, and what they sound like.
set -eu
testrun=$1
roms=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$roms/kernal" ]; then
    echo "skipped: $roms/kernal not found"
    exit 77
fi
for tool in ca65 ld65 python3 sox soxi; do
    command -v $tool >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0

fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# play NAME LOG [zuvo-testrun options] [-- program options]: plays NAME.sid; leaves the output in
# $dir/out and returns zuvo-testrun's exit code.
play() {
    name=$1
    log=$2
    shift 2
    tool_opts=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        tool_opts="$tool_opts $1"
        shift
    done
    [ $# -gt 0 ] && shift
    file="$dir/$name.sid"
    case $name in *.gz) file="$dir/$name" ;; esac
    rc=0
    # shellcheck disable=SC2086
    ZUVO_TESTRUN_LOG="$dir/$log" "$testrun" --roms "$roms" $tool_opts -- -sidenginemodel 0 "$@" \
        -zsid "$file" >"$dir/out" 2>&1 || rc=$?
    return $rc
}

has_line() {
    grep -qxF "Zsid: $2" "$dir/$1" || fail "$1 lacks \"$2\""
}

# within NAME CYCLES PERIOD: CYCLES is 49 to 51 periods.
within() {
    echo "$1: $2 cycles"
    awk -v c="$2" -v p="$3" 'BEGIN { n = c / p; exit !(n >= 49 && n <= 51) }' || fail "$1: $2 cycles is not 49-51 periods of $3"
}

cycles_of() {
    sed -n 's/^cycles: //p' "$dir/out"
}

sh "$here/make-tunes.sh" "$dir"

# Three songs, song 2 timed by CIA 1 (marker3 starts at song 3).
play marker marker.log --until-pc 0x1100 --max-cycles 3000000 || fail "song 1 did not reach its marker"
within "song 1 (raster)" "$(cycles_of)" 19656
has_line marker.log 'Driver=$2000, Image=$1000-$1FFF, Init=$1000, Play=$1003'
has_line marker.log '   Title: Marker tune'
has_line marker.log 'Playing tune 1 out of 3 (default=1)'
has_line marker.log 'Using VICII interrupt'

play marker tune2.log --until-pc 0x1110 --max-cycles 3000000 -- -tune 2 || fail "-tune 2 did not reach song 2's marker"
within "song 2 (CIA)" "$(cycles_of)" 16422
has_line tune2.log 'Using CIA 1 interrupt'

play marker3 tune5.log --until-pc 0x1120 --max-cycles 3000000 -- -tune 5 || fail "-tune 5 did not play the start song"
grep -qF 'Tune out of range.' "$dir/tune5.log" || fail "-tune 5 did not warn"
has_line tune5.log 'Playing tune 3 out of 3 (default=3)'

play custom custom.log --run-cycles 100000 || true
has_line custom.log 'Using custom (CIA 1 ?) interrupt'

# An NTSC tune on the PAL machine: the standard changes at the reset and the next one starts it.
play ntsc ntsc.log --run-cycles 3000000 || fail "the NTSC tune did not run"
[ "$(grep -o 'Using [A-Z]* sync' "$dir/ntsc.log" | tail -n 1)" = "Using NTSC sync" ] || fail "the NTSC tune did not switch the machine"
# unless the user keeps the machine's own.
play ntsc keepenv.log --run-cycles 3000000 -- -keepenv || fail "the NTSC tune did not run with -keepenv"
[ "$(grep -o 'Using [A-Z]* sync' "$dir/keepenv.log" | sort -u)" = "Using PAL sync" ] || fail "-keepenv did not keep PAL"

play lowvec lowvec.log --until-pc 0x0380 --max-cycles 2000000 || fail "a tune below \$031A lost its own vectors"
within "own CIA interrupt" "$(cycles_of)" 16422
play highmem highmem.log --until-pc 0x8100 --max-cycles 2000000 || fail "the bytes at \$8000-\$8008 were not restored"

# Both load, and the driver takes the longest free run, $11-$9F.
for t in v1 rsid.sid.gz; do
    play $t $t.log --run-cycles 100000 || fail "$t did not play"
    grep -qF 'Zsid: Driver=$1100, Image=$1000-' "$dir/$t.log" || fail "$t: no driver at \$1100"
done

# pitch_ok WAV CHANNEL HZ
pitch_ok() {
    p=$(sh "$here/../pitch.sh" "$1" "$2")
    echo "$p" | awk -v f="$3" '{ d = $1 - f; exit !(d > -1 && d < 1) }' || fail "$1 channel $2: $p, not $3 Hz"
}

# Heard: a sawtooth at F 7493, 5 s of PAL cycles from the start.
play tone tone.log --wav "$dir/t.wav" --run-cycles 4926240 || fail "the tone did not record"
[ "$(soxi -r "$dir/t.wav")" = 44100 ] && [ "$(soxi -c "$dir/t.wav")" = 1 ] || fail "t.wav is not 44100 Hz mono"
soxi -D "$dir/t.wav" | awk '{ exit !($1 >= 4.95 && $1 <= 5.05) }' || fail "t.wav lasts $(soxi -D "$dir/t.wav") s"
pitch_ok "$dir/t.wav" 1 440

# The second SID the header names.
for t in stereo stereode; do
    play $t $t.log --wav "$dir/$t.wav" --run-cycles 2000000 || fail "$t did not record"
    [ "$(soxi -c "$dir/$t.wav")" = 2 ] || fail "$t: not two channels"
    pitch_ok "$dir/$t.wav" 1 440
    pitch_ok "$dir/$t.wav" 2 330
done
for b in 43 40; do
    play mono$b mono.log --wav "$dir/m.wav" --run-cycles 500000 || fail "mono$b did not record"
    [ "$(soxi -c "$dir/m.wav")" = 1 ] || fail "second SID byte $b made a second chip"
done

# Not a tune.
echo "not a tune" >"$dir/bad.sid"
rc=0
"$testrun" --roms "$roms" --run-cycles 1000 -- -zsid "$dir/bad.sid" >"$dir/out" 2>&1 || rc=$?
[ $rc -eq 2 ] || fail "a refused tune exits $rc"
grep -qxF "zuvo-testrun: \`$dir/bad.sid' is not a valid PSID file." "$dir/out" || fail "a refused tune: $(cat "$dir/out")"

if [ $fails -ne 0 ]; then
    exit 1
fi
echo "all tune checks passed"
