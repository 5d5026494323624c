#!/bin/sh
# A newcomer's first runs of the program: the help in a terminal without a display, a window start
# without one, and missing ROMs.
#   first_run.sh help|nodisplay|noroms|driverom ZUVO TESTRUN ROMS WORKDIR
set -u
case=$1 zuvo=$2 testrun=$3 roms=$4 work=$5
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
esc=$(printf '\033')

# What the program printed in a pseudo-terminal, with neither DISPLAY nor SDL_VIDEODRIVER set.
in_terminal() {
    env -u DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 20 script -qec "$1" out.txt >/dev/null 2>&1
}

case $case in
help)
    in_terminal "'$zuvo' -help"
    rc=$?
    [ $rc -eq 0 ] || fail "-help exited $rc"
    # A terminal driver of SDL would switch to its alternate screen before the listing and back
    # after it, wiping it: the listing must stand after the last control sequence.
    tail=$(awk -v e="$esc" '{ n = split($0, p, e); if (n > 1) { t = p[n] } else { t = t "\n" $0 } } END { print t }' out.txt)
    printf '%s\n' "$tail" | grep -q "^-console" || { cat -v out.txt; fail "the listing is not left on the screen"; }
    printf '%s\n' "$tail" | grep -q "Available command-line options:" || fail "no title after the last control sequence"
    ;;
nodisplay)
    [ -f "$roms/kernal" ] || { echo "skipped: no ROMs in $roms"; exit 77; }
    in_terminal "'$zuvo' -directory '$roms'"
    rc=$?
    [ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "exited $rc"
    grep -q "SDL_SetVideoMode failed!" out.txt || fail "no SDL message"
    grep -q "DISPLAY is not set.*\"-console\"" out.txt || { cat out.txt; fail "no word of DISPLAY and -console"; }
    ! grep -q "$esc" out.txt || { cat -v out.txt | head; fail "something drew into the terminal"; }
    ;;
noroms)
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 "$zuvo" -directory /nonexistent -console >out.txt 2>&1
    rc=$?
    [ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "exited $rc"
    grep -A1 "Couldn't load kernal ROM \`kernal'\." out.txt | grep -q "Searched /nonexistent and the working directory $work: .*\"-directory\"" \
        || { cat out.txt; fail "the folders searched are not named"; }
    ;;
driverom)
    # Made-up ROMs of the right sizes: only the messages of the loading matter here.
    mkdir roms && head -c 8192 /dev/zero >roms/kernal && head -c 8192 /dev/zero >roms/basic \
        && head -c 4096 /dev/zero >roms/chargen && head -c 16384 /dev/zero >roms/dos1541 || exit 1
    run() { ZUVO_TESTRUN_LOG=/dev/stdout SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "$testrun" \
        --roms "$work/roms" --until-text READY. --max-cycles 100000 ${1+--} "$@" >out.txt 2>&1; }
    # The factory 1541 has its ROM: the missing ROMs of the other types add nothing.
    run
    grep -q "1571 ROM image not found" out.txt || { cat out.txt; fail "no run"; }
    ! grep -q "Searched" out.txt || { cat out.txt; fail "a line for a type nobody uses"; }
    # The chosen type's missing ROM is followed by the folders searched; the run goes on.
    run -drive8type 1571
    grep -A1 "1571 ROM image not found" out.txt | grep -q "IECDriveROM: Searched $work/roms[:a-zA-Z0-9/_.-]* and .*\`dos1571'" \
        || { cat out.txt; fail "no folders for the 1571 ROM"; }
    [ "$(grep -c Searched out.txt)" -eq 1 ] || { cat out.txt; fail "lines for other types"; }
    grep -q "Main CPU: RESET" out.txt || { cat out.txt; fail "the run stopped"; }
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "ok: $case"
