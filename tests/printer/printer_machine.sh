#!/bin/sh
# The printers on the whole machine through zuvo-testrun with the real ROMs: serial printers to
# text files, an MPS-803 page against the reference drawing, the MPS-803 without its character
# set, and the userport printer driven by a program.
# usage: printer_machine.sh CASE   (ZUVO_TESTRUN, ROMS, BUILD, SRC, FX, USERPORT_PRG in the environment)
set -u
case_name=$1
test -f "$ROMS/kernal" || { echo "skipped: no ROMs in $ROMS"; exit 77; }
work=$(mktemp -d /tmp/zuvo-printer-machine.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export ZUVO_TESTRUN_LOG="$work/log.txt"
fail() { echo "FAIL: $*"; cat "$work/log.txt" 2>/dev/null | grep -i 'print\|mps\|serial\|palette'; exit 1; }

run() {
    "$ZUVO_TESTRUN" --roms "$ROMS" --max-cycles 80000000 "$@" > run.txt 2>&1 || { cat run.txt; fail "zuvo-testrun $*"; }
}

# A program whose last line prints DONE (typed, the screen shows CHR$(68)"ONE", not the word).
program() {
    lines=$1
    shift
    run --type "$lines"'40 PRINTCHR$(68)"ONE"\rRUN\r' --until-text DONE -- "$@"
}

check_bmp() {
    python3 - "$1" "$2" <<'PY' || fail "$1 is no 480x594 page of 1 bit at $2 pixels per metre"
import struct, sys
d = open(sys.argv[1], "rb").read()
w, h, planes, bpp = struct.unpack_from("<iiHH", d, 18)
ppm = struct.unpack_from("<ii", d, 38)
want = int(sys.argv[2])
sys.exit(0 if (w, h, bpp, ppm) == (480, 594, 1, (want, want)) else 1)
PY
}

case $case_name in
hello)
    printf 'OLD\n' > print.dump
    run --type 'OPEN4,4:PRINT#4,"HELLO":CLOSE4\r' --until-text READY. -- -device4 1
    printf 'OLD\nHELLO\n' | cmp - print.dump || fail "print.dump: $(od -c print.dump)"
    ;;
two)
    # With and without secondary addresses: only with them does CLOSE reach the printers, and
    # printer 5 keeps the shared file open after printer 4 closed.
    for sa in "" ",0"; do
        rm -f print.dump
        run --type "OPEN4,4$sa:OPEN5,5$sa:PRINT#4,\"A\":PRINT#5,\"B\":CLOSE4:PRINT#5,\"C\":CLOSE5\\r" \
            --until-text READY. -- -device4 1 -device5 1
        printf 'A\nB\nC\n' | cmp - print.dump || fail "secondary '$sa': $(od -c print.dump)"
    done
    ;;
mps803)
    set -- -directory "$ROMS:$FX:$BUILD/PRINTER" -device4 1 -pr4drv mps803 -pr4output graphics -prtxtdev1 page
    program '10 OPEN4,4,0:PRINT#4,"AB"CHR$(18)"CD"CHR$(146)CHR$(14)"W"CHR$(15);\r20 PRINT#4,CHR$(16)"20X"CHR$(8)CHR$(255)CHR$(129);\r30 PRINT#4,CHR$(26)CHR$(3)CHR$(8)CHR$(193)CHR$(15)"Z":CLOSE4\r' "$@"
    check_bmp page01.bmp 2834
    printf 'AB\022CD\222\016W\017\02020X\010\377\201\032\003\010\301\017Z\r' > stream.bin
    python3 "$SRC/mps803_ref.py" "$FX/mps803" stream.bin ref.pbm || fail "reference"
    bmptopnm page01.bmp > got.pbm 2>/dev/null || fail "bmptopnm"
    cmp got.pbm ref.pbm || fail "page differs from the reference"
    ;;
nocharset)
    set -- -device4 1 -pr4drv mps803 -pr4output graphics -prtxtdev1 page
    program '10 OPEN4,4,0:PRINT#4,"HELLO":CLOSE4\r' "$@"
    grep -q "MPS-803: Error - Could not load MPS-803 charset 'mps803'." log.txt || fail "no charset error"
    grep -q "Cannot load palette" log.txt && fail "palette error"
    check_bmp page01.bmp 2834
    bmptopnm page01.bmp 2>/dev/null | python3 -c 'import sys; d = sys.stdin.buffer.read(); sys.exit(0 if d.startswith(b"P4\n480 594\n") and not any(d[11:]) else 1)' \
        || fail "the page is not white"
    ;;
nl10)
    nl10_type='OPEN4,4:PRINT#4,"A"CHR$(27)CHR$(120)"1B"CHR$(12):CLOSE4\r'
    set -- -directory "$ROMS:$FX:$BUILD/PRINTER" -device4 1 -pr4drv nl10 -prtxtdev1 nl
    run --type "$nl10_type" --until-text READY. -- "$@" -pr4output graphics
    grep -q "NL10: Printer driver initialized." log.txt || fail "no NL-10"
    grep -q "Cannot load palette" log.txt && fail "palette error"
    python3 - nl01.bmp <<'PY' || fail "nl01.bmp is no 2432x3172 page of 1 bit at 11811 pixels per metre"
import struct, sys
d = open(sys.argv[1], "rb").read()
w, h, planes, bpp = struct.unpack_from("<iiHH", d, 18)
sys.exit(0 if (w, h, bpp, struct.unpack_from("<ii", d, 38)) == (2432, 3172, 1, (11811, 11811)) else 1)
PY
    printf 'A\033x1B\014\r' > stream.bin
    python3 "$SRC/nl10_ref.py" "$FX/nl10-cbm" stream.bin ref.pbm || fail "reference"
    bmptopnm nl01.bmp > got.pbm 2>/dev/null || fail "bmptopnm"
    cmp got.pbm ref.pbm || fail "page differs from the reference"
    rm -f log.txt
    run --type "$nl10_type" --until-text READY. -- "$@" -pr4output text
    python3 "$SRC/nl10_ref.py" "$FX/nl10-cbm" stream.bin ref.txt || fail "reference"
    head -n 3172 ref.txt > want.txt
    head -n 3172 nl | cmp - want.txt || fail "the text page differs from the reference"
    ;;
userport)
    run --prg "$USERPORT_PRG" --type 'SYS49152\r' --until-text "UP OK" -- -prtxtdev2 up.txt -prusertxtdev 1 -pruser
    printf 'HI\n' | cmp - up.txt || fail "up.txt: $(od -c up.txt)"
    ;;
*)
    echo "unknown case $case_name"; exit 2 ;;
esac
echo "ok: $case_name"
