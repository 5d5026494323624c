#!/bin/sh
# The datasette on the whole machine: a Kernal-format TAP loads with PLAY and not without it, and
# a SAVE recorded onto an empty TAP loads back.
#   tap_machine.sh PYTHON MAKE_TAP ZUVO_TESTRUN ROMS WORKDIR [PROGRAM OPTIONS...]
python=$1 make_tap=$2 testrun=$3 roms=$4 work=$5
shift 5
test -f "$roms/kernal" || { echo "skipped: $roms/kernal not found"; exit 77; }
mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

printf '\001\010\022\010\012\000\231\042HELLO TAP\042\000\000\000' > hello.prg
"$python" "$make_tap" hello.tap hello.prg=HELLO || fail "make_tap.py"

out=$("$testrun" --roms "$roms" --datasette play --type 'LOAD\rRUN\r' --until-text 'HELLO TAP' --screen \
      --tape-status -- -1 hello.tap "$@"); rc=$?
echo "$out"
test $rc -eq 0 || fail "play: exit $rc"
echo "$out" | grep -q 'FOUND HELLO' || fail "play: no FOUND HELLO"
echo "$out" | grep -q 'LOADING' || fail "play: no LOADING"
echo "$out" | grep -Eq '^tape: counter (00[1-9]|0[1-9][0-9]|[1-9][0-9][0-9]) mode play motor on' \
    || fail "play: tape status"

out=$("$testrun" --roms "$roms" --type 'LOAD\r' --until-text 'HELLO TAP' --screen --max-cycles 20000000 \
      -- -1 hello.tap "$@"); rc=$?
test $rc -eq 1 || fail "no play: exit $rc"
echo "$out" | grep -q 'PRESS PLAY ON TAPE' || fail "no play: no PRESS PLAY ON TAPE"
echo "$out" | grep -q 'cycle limit reached' || fail "no play: no cycle limit"

# An empty image as tap_create writes it: the signature, version 1, a size of 4, four zeros.
printf 'C64-TAPE-RAW\001\000\000\000\004\000\000\000\000\000\000\000' > new.tap
out=$("$testrun" --roms "$roms" --prg hello.prg --datasette record --type 'SAVE"PROG"\r' --until-text READY. \
      --screen --tape-status -- -1 new.tap "$@"); rc=$?
echo "$out"
test $rc -eq 0 || fail "record: exit $rc"
echo "$out" | grep -q 'mode record' || fail "record: tape status"
"$python" - new.tap <<'PY' || fail "record: size field"
import struct, sys
d = open(sys.argv[1], 'rb').read()
size = struct.unpack('<I', d[16:20])[0]
print('recorded', len(d), 'bytes, size field', size)
sys.exit(0 if size == len(d) - 20 and size > 1000 else 1)
PY

out=$("$testrun" --roms "$roms" --datasette play --type 'LOAD\rRUN\r' --until-text 'HELLO TAP' --screen \
      -- -1 new.tap "$@"); rc=$?
test $rc -eq 0 || { echo "$out"; fail "recorded tape: exit $rc"; }
echo "$out" | grep -q 'FOUND PROG' || fail "recorded tape: no FOUND PROG"
echo "all datasette machine runs passed"
