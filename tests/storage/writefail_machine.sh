#!/bin/sh
# Failed writes on the booted machine: a save that runs out of room answers 72 (host folder) or
# 25 (disk image) on channel 15 and leaves the old file as it was; an installed program run by a
# normal user unpacks a gzipped image; short files load through the line-level device; a missing
# folder is named at attach.
# Arguments: the check, zuvo-testrun, ROM folder, work folder, then options for every run.
set -e
check=$1 testrun=$2 roms=$3 work=$4
shift 4
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/dir" && cd "$work"
fail() {
    echo "FAILED: $*"
    exit 1
}
# Types the text, then a line that prints FINISHED once the rest has run; $limit bounds files.
run() {
    out=$1 type=$2
    shift 2
    sh -c 'trap "" XFSZ; exec "$@"' sh ${limit:+prlimit --fsize=$limit} ${as_user} "$testrun" --roms "$roms" \
        --type "$type"'PRINT"FIN"+"ISHED"\r' --until-text FINISHED --max-cycles ${cycles:-300000000} --screen -- "$@" \
        > "$out" || { echo "FAILED: $out"; cat "$out"; exit 1; }
}
# Line 10 prints channel 15's number; a 36 KB program follows from the end-of-program pointer.
status_line='10 OPEN15,8,15:INPUT#15,A,B$:PRINT"STATUS";A:CLOSE15\r'
big='POKE45,0:POKE46,150\r'

case "$check" in
fsfull)
    run old.txt "${status_line}SAVE\"PROG\",8\r" -fs8 dir "$@"
    cp dir/PROG.P00 old.p00
    limit=20000 run full.txt "${status_line}${big}SAVE\"@:PROG\",8\rRUN\r" -fs8 dir "$@"
    grep -q '^STATUS 72 *$' full.txt || { cat full.txt; fail "the full disk did not answer 72"; }
    cmp dir/PROG.P00 old.p00 || fail "the old PROG changed"
    test "$(ls dir)" = PROG.P00 || fail "files left behind: $(ls dir)"
    ;;
d64full)
    command -v cc1541 > /dev/null || { echo "skipped: needs cc1541"; exit 77; }
    cc1541 -n full -i 'fu' full.d64 > /dev/null
    sum=$(md5sum < full.d64)
    limit=80000 run d64.txt "${status_line}SAVE\"PROG\",8\rRUN\r" -8 full.d64 "$@"
    grep -q '^STATUS 25 *$' d64.txt || { cat d64.txt; fail "the image did not answer 25"; }
    ;;
installed)
    command -v cc1541 > /dev/null || { echo "skipped: needs cc1541"; exit 77; }
    if [ "$(id -u)" = 0 ]; then
        command -v setpriv > /dev/null || { echo "skipped: needs setpriv"; exit 77; }
        as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    fi
    printf '\001\010' > prog.prg
    cc1541 -n packed -i 'pk' -f inside -w prog.prg disk.d64 > /dev/null
    gzip -9 disk.d64
    mkdir bin && cp "$testrun" bin/zuvo-testrun && chmod 0555 bin && chmod 0755 "$work"
    chmod 0644 disk.d64.gz
    testrun="$work/bin/zuvo-testrun" run list.txt 'LOAD"$",8\rLIST\r' -8 "$work/disk.d64.gz" "$@"
    grep -q '"INSIDE" *PRG' list.txt || { cat list.txt; fail "the gzipped image did not list"; }
    test ! -e bin/tmp || fail "a tmp folder was made beside the program"
    ;;
shortfiles)
    : > dir/e0 && printf '\001' > dir/e1 && printf '\001\010' > dir/e2
    # A LOAD that hangs never reaches the line typed after it.
    for f in E0 E1 E2; do
        cycles=40000000 run "$f.txt" "LOAD\"$f\",8\r" +virtualdev -iecdevice8 -fs8 dir "$@"
    done
    ;;
missingdir)
    ZUVO_TESTRUN_LOG="$work/log.txt" run none.txt '' -fs8 "$work/nowhere" "$@"
    grep -q "Cannot open directory \`$work/nowhere'\." log.txt || { cat log.txt; fail "no word of the missing folder"; }
    ;;
*)
    fail "unknown check $check"
    ;;
esac
