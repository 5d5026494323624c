#!/bin/sh
# Autostart on the booted machine: programs, disk images, T64 and TAP tapes started by -autostart
# and as the plain argument, choosing a program by name, the options, the program modes, warp,
# a file that is none of these, and a flip list's next image.
# Arguments: zuvo-testrun, ROM folder, work folder, make_t64.py, make_tap.py, python, then
# options for every run (+truedrive).
set -e
testrun=$1 roms=$2 work=$3 make_t64=$4 make_tap=$5 python=$6
shift 6
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
command -v cc1541 > /dev/null || { echo "skipped: needs cc1541"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() {
    echo "FAILED: $*"
    exit 1
}
# run NAME UNTIL-TEXT PROGRAM-OPTIONS...: the screen in NAME.txt, the log in NAME.log.
run() {
    name=$1 until=$2
    shift 2
    ZUVO_TESTRUN_LOG="$work/$name.log" "$testrun" --roms "$roms" --until-text "$until" --max-cycles 300000000 \
        --screen -- "$@" > "$name.txt" 2>&1 || { cat "$name.txt"; fail "$name did not reach $until"; }
}
# A BASIC program printing TEXT.
prg() {
    text=$1
    len=$(printf '%s' "$text" | wc -c)
    next=$((0x0801 + 8 + len))
    printf "\\001\\010\\$(printf %o $((next % 256)))\\$(printf %o $((next / 256)))\\012\\000\\231\\042%s\\042\\000\\000\\000" "$text"
}
prg 'HELLO AUTO' > hello.prg
prg 'FIRST OK' > first.prg
prg 'SECOND OK' > second.prg
cc1541 -n hello -i ab -f hello -w hello.prg hello.d64 > /dev/null
cc1541 -n two -i ab -f first -w first.prg -f second -w second.prg two.d64 > /dev/null
"$python" "$make_t64" hello.t64 hello.prg=HELLO
"$python" "$make_t64" two.t64 first.prg=FIRST second.prg=SECOND
"$python" "$make_tap" hello.tap hello.prg

# Each file by -autostart and as the plain argument: the typed line, the two log lines.
check() {
    file=$1 kind=$2 typed=$3
    shift 3
    for how in opt arg; do
        if [ $how = opt ]; then
            run "$file.$how" 'HELLO AUTO' "$@" -autostart "$file"
        else
            run "$file.$how" 'HELLO AUTO' "$@" "$file"
        fi
        grep -qF "$typed" "$file.$how.txt" || fail "$file ($how): typed line $typed"
        grep -qF "\`$work/$file' recognized as $kind" "$file.$how.log" || grep -qF "\`$file' recognized as $kind" "$file.$how.log" \
            || fail "$file ($how): recognized as $kind"
        grep -q 'Starting program\.' "$file.$how.log" || fail "$file ($how): Starting program."
    done
}
check hello.prg 'program/p00 file.' 'LOAD"HELLO.PRG",8,1:' "$@"
check hello.d64 'disk image.' 'LOAD"*",8,1:' "$@"
check hello.t64 'tape image.' 'LOAD:' "$@"
check hello.tap 'tape image.' 'LOAD:' "$@"
grep -q 'PRESS PLAY ON TAPE' hello.tap.opt.txt || fail "TAP: PRESS PLAY ON TAPE"
grep -q 'Entered ROM at \$' hello.tap.opt.log || fail "TAP: ROM watch"

# A program by name.
run two.d64 'SECOND OK' "$@" two.d64:second
grep -qF 'LOAD"SECOND",8,1:' two.d64.txt || fail "two.d64:second"
run two.t64 'SECOND OK' "$@" two.t64:second
grep -qF 'LOAD"SECOND":' two.t64.txt || fail "two.t64:second"

# Options.
ZUVO_TESTRUN_LOG="$work/autoload.log" "$testrun" --roms "$roms" --run-cycles 40000000 --max-cycles 300000000 --screen \
    -- "$@" -autoload hello.d64 > autoload.txt 2>&1 || true
grep -q 'Program loaded\.' autoload.log || fail "-autoload: Program loaded."
grep -q 'HELLO AUTO' autoload.txt && fail "-autoload ran the program"
run basicload 'HELLO AUTO' "$@" -basicload hello.d64
grep -qF 'LOAD"*",8:' basicload.txt || fail "-basicload"
run colon 'HELLO AUTO' "$@" -autostartwithcolon hello.d64
grep -q '^RUN: *$' colon.txt || fail "-autostartwithcolon"

# Program modes.
run mode1 'HELLO AUTO' "$@" -autostartprgmode 1 hello.prg
grep -q 'Injecting program data at \$0801 (size \$0014)' mode1.log || fail "mode 1: injection line"
run mode2 'HELLO AUTO' "$@" -autostartprgmode 2 -autostartprgdiskimage "$work/auto.d64" hello.prg
cc1541 auto.d64 > auto.list 2>&1
grep -qi '"autostart' auto.list || fail "mode 2: image header"
grep -qi '"hello.prg" *prg' auto.list || fail "mode 2: the program in the image"
ZUVO_TESTRUN_LOG="$work/mode3.log" "$testrun" --roms "$roms" --run-cycles 5000000 --max-cycles 100000000 \
    -- "$@" -autostartprgmode 3 hello.prg > mode3.txt 2>&1 || true
grep -q 'Invalid PRG autostart mode: 3' mode3.log || fail "mode 3"

# Not a program: a text file too long for one.
"$python" -c "print('This is a plain text file, not a program.\n' * 1600, end='')" > notes.txt
ZUVO_TESTRUN_LOG="$work/text.log" "$testrun" --roms "$roms" --run-cycles 5000000 --max-cycles 100000000 \
    -- "$@" notes.txt > text.txt 2>&1 || true
grep -qF "\`notes.txt' is not a valid file." text.log || fail "text file"

# Warp: on and off again around the load, or not at all.
for f in hello.prg hello.tap; do
    run "warp.$f" 'HELLO AUTO' "$@" +warp -autostart-warp "$f"
    grep -q 'Turning Warp mode on' "warp.$f.log" && grep -q 'Turning Warp mode off' "warp.$f.log" \
        || fail "warp lines for $f"
done
run nowarp 'HELLO AUTO' "$@" +warp +autostart-warp hello.prg
grep -q 'Turning Warp mode' nowarp.log && fail "+autostart-warp still turned warp"

# With a drive core: the true drive loads (searching, loading, then RUN at READY.).
if [ "$1" = "+truedrive" ]; then
    run tde 'HELLO AUTO' hello.d64
    grep -q 'Searching for \.\.\.' tde.log && grep -q 'AUTOSTART: Loading$' tde.log \
        && grep -q 'Running program' tde.log || fail "true drive autostart"
    # Handled: the traps load, then the true drive takes over where the virtual drive stopped.
    run handletde 'HELLO AUTO' -autostart-handle-tde hello.d64
    grep -q 'Turning true drive emulation off\.' handletde.log && grep -q 'Turning true drive emulation on\.' handletde.log \
        && grep -q 'Starting program\.' handletde.log || fail "-autostart-handle-tde"
fi

# A flip list whose current image is a.d64: next attaches b.d64.
cc1541 -n "disk a" -i aa a.d64 > /dev/null
cc1541 -n "disk b" -i bb b.d64 > /dev/null
printf '# Zuvo fliplist file\n\nUNIT 8\n%s\n%s\n' "$work/b.d64" "$work/a.d64" > list.zfl
ZUVO_TESTRUN_LOG="$work/flip.log" "$testrun" --roms "$roms" --flip next --type 'LOAD"$",8\rLIST\r' \
    --until-text 'BLOCKS FREE' --max-cycles 100000000 --screen -- "$@" -8 a.d64 -flipname list.zfl > flip.txt 2>&1 \
    || fail "--flip next"
grep -q '^0 "DISK B *" BB' flip.txt || fail "--flip next did not list b.d64"
echo "autostart machine checks passed"
