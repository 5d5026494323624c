#!/bin/sh
# The virtual drive on the booted machine, one check per call:
#   listings   LOAD"$" and LIST show what cc1541 lists for disks cc1541 and cbmconvert wrote
#   formats    N on zero-filled files of every size, blocks free as LIST and cc1541 show them
#   readonly   with -attach8ro every writing command answers 26 and the image keeps its bytes
#   nobody     the same for a mode-0444 file attached by an unprivileged user
#   errorinfo  a sector marked bad in the error bytes ends a LOAD, the status names it
#   memread    M-R from $C000 answers the drive ROM's own bytes
#   commands   C, S, R and V on a cc1541 disk as cc1541 and cbmconvert then read it; V on a D71
# Arguments: check, zuvo-testrun, ROM folder, work folder, then the program options after "--".
set -e
check=$1 testrun=$2 roms=$3 work=$4
shift 4
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"
head -c 700 /dev/urandom > p.prg
head -c 300 /dev/urandom > small.prg

# Line 30 prints the status and a marker (INPUT# needs a program line).
status_line='30 OPEN15,8,15:INPUT#15,A,B$,C,D:PRINTA;B$;C;D:CLOSE15:PRINT"STATUS"" SHOWN"'

# The lines LIST shows, from the header to BLOCKS FREE, trailing spaces removed.
listed() {
    image=$1
    shift
    "$testrun" --roms "$roms" --type 'LOAD"$",8\rLIST\r' --until-text 'BLOCKS FREE.' --max-cycles 300000000 \
        --screen -- -8 "$image" "$@" | sed -n '/^0 "/,/BLOCKS FREE\./p' | sed 's/ *$//'
}

# cc1541's listing of an image in the same form.
cc1541_listed() {
    cc1541 $2 "$1" | sed 's/\x1b\[[0-9]*m//g' | grep '^[0-9]' | tr a-z A-Z | sed 's/ *$//'
}

# The index of a D64 sector in the image: track, sector.
sector_index() {
    n=0 k=1
    while [ $k -lt "$1" ]; do
        if [ $k -le 17 ]; then n=$((n + 21)); elif [ $k -le 24 ]; then n=$((n + 19));
        elif [ $k -le 30 ]; then n=$((n + 18)); else n=$((n + 17)); fi
        k=$((k + 1))
    done
    echo $((n + $2))
}

same_listing() {
    disk=$1 options=$2
    shift 2
    listed "$disk" "$@" > ours.txt
    cc1541_listed "$disk" "$options" > theirs.txt
    diff theirs.txt ours.txt || { echo "listing of $disk differs"; exit 1; }
}

case "$check" in
listings)
    cc1541 -n test -i 'ab 2a' -f one -w p.prg -f opened -O -w p.prg -f locked -P -w p.prg flags.d64 > /dev/null
    same_listing flags.d64 "" "$@"
    cc1541 -4 -f two -w small.prg forty.d64 > /dev/null
    same_listing forty.d64 -4 "$@"
    grep -q '^747 BLOCKS FREE\.' ours.txt
    cc1541 -f one -w p.prg -f two -w small.prg c.d81 > /dev/null
    same_listing c.d81 "" "$@"
    cc1541 -n test -i 'ab 2a' fresh.d64 > /dev/null
    same_listing fresh.d64 "" "$@"
    grep -q '^0 "TEST            " AB 2A$' ours.txt
    grep -q '^664 BLOCKS FREE\.' ours.txt
    cp small.prg hello.prg
    for kind in 4 8; do
        cbmconvert -n -D$kind cv$kind.img hello.prg > /dev/null 2>&1
    done
    mv cv4.img cv.d64 && mv cv8.img cv.d81
    same_listing cv.d64 "" "$@"
    same_listing cv.d81 "" "$@"
    # On a D71 cc1541 also counts the free sectors of track 53, which the drive leaves out.
    cbmconvert -n -D7 cv.d71 hello.prg > /dev/null 2>&1
    listed cv.d71 "$@" > ours.txt
    cc1541_listed cv.d71 "" > theirs.txt
    diff theirs.txt ours.txt | grep '^[<>]' > changed.txt || true
    grep -q '^> 1326 BLOCKS FREE\.' changed.txt
    test "$(wc -l < changed.txt)" = 2
    ;;
formats)
    for spec in 196608:749:-4 205312:783: 349696:1328:d71 819200:3160:d81 176640:670: 533248:2052: \
                1066496:4133:; do
        size=${spec%%:*} rest=${spec#*:}
        free=${rest%%:*} tool=${rest#*:}
        case "$tool" in
        d71 | d81) image=z$size.$tool ;;
        *) image=z$size.d64 ;;
        esac
        head -c "$size" /dev/zero > "$image"
        "$testrun" --roms "$roms" --type 'OPEN15,8,15,"N:TEST,AB":CLOSE15\rLOAD"$",8\rLIST\r' \
            --until-text 'BLOCKS FREE.' --max-cycles 300000000 --screen -- -8 "$image" "$@" > screen.txt
        grep -q "^$free BLOCKS FREE\\." screen.txt || { echo "$image: not $free blocks free"; exit 1; }
        grep -q '^0 "TEST            " AB ' screen.txt
        case "$tool" in
        -4) cc1541 -4 "$image" | grep -q "^$free blocks free" ;;
        d71 | d81) cc1541 "$image" | grep -q "^$free blocks free" ;;
        esac
    done
    ;;
readonly | nobody)
    cc1541 -n test -i 'ab 2a' -f prog -w small.prg ro.d64 > /dev/null
    run=
    options="-attach8ro"
    if [ "$check" = nobody ]; then
        command -v setpriv > /dev/null || { echo "skipped: no setpriv"; exit 77; }
        [ "$(id -u)" = 0 ] || { echo "skipped: not run as root"; exit 77; }
        chmod 0444 ro.d64
        chmod 0755 "$work"
        run="setpriv --reuid=65534 --regid=65534 --clear-groups"
        options=
        export HOME="$work"
    fi
    sum=$(md5sum < ro.d64)
    $run "$testrun" --roms "$roms" \
        --type '10 OPEN2,8,2,"#":FORI=1TO6:READC$:OPEN15,8,15,C$\r15 INPUT#15,A,B$,C,D:PRINTC$;A;B$;C;D:CLOSE15:NEXT:CLOSE2:END\r20 DATA"B-W 2 0 1 0","N:X,Y","S:PROG","R:NEW=PROG","V","C:NEW=PROG"\r'"$status_line"'\rRUN\rSAVE"NEW",8\rGOTO30\r' \
        --until-text 'STATUS SHOWN' --max-cycles 300000000 --screen -- $options -8 ro.d64 "$@" > screen.txt
    for c in 'N:X,Y' 'S:PROG' 'R:NEW=PROG' 'V' 'C:NEW=PROG' 'B-W 2 0 1 0'; do
        grep -q "^$c 26 WRITE PROTECT ON 0  0" screen.txt || { echo "$c was not refused"; cat screen.txt; exit 1; }
    done
    grep -q '^ 26 WRITE PROTECT ON 0  0' screen.txt
    test "$(md5sum < ro.d64)" = "$sum"
    ;;
errorinfo)
    # Loaded at $0801 with zero bytes after it, so that BASIC relinks an empty program.
    { printf '\001\010'; head -c 998 /dev/zero; } > long.prg
    cc1541 -f long -w long.prg bad.d64 > /dev/null
    # The file's second sector, from the link of its first; 18/1 lies at image sector 358.
    first=$(od -An -tu1 -j $((358 * 256 + 3)) -N2 bad.d64)
    index=$(sector_index $first)
    second=$(od -An -tu1 -j $((index * 256)) -N2 bad.d64)
    t2=$(echo $second | cut -d' ' -f1) s2=$(echo $second | cut -d' ' -f2)
    index=$(sector_index $second)
    { head -c $index /dev/zero | tr '\0' '\1'; printf '\005'; head -c $((682 - index)) /dev/zero | tr '\0' '\1'; } > errors
    cat errors >> bad.d64
    test "$(wc -c < bad.d64)" = 175531
    "$testrun" --roms "$roms" --type 'LOAD"LONG",8\rNEW\r'"$status_line"'\rRUN\r' \
        --until-text 'STATUS SHOWN' --max-cycles 300000000 --screen -- -8 bad.d64 "$@" > screen.txt
    grep -q "^ 23 READ ERROR $t2  $s2 *\$" screen.txt || { cat screen.txt; exit 1; }
    ;;
memread)
    test -f "$roms/dos1541" || { echo "skipped: no dos1541 in $roms"; exit 77; }
    cc1541 m.d64 > /dev/null
    "$testrun" --roms "$roms" \
        --type '10 OPEN15,8,15,"M-R"+CHR$(0)+CHR$(192)+CHR$(16)\r20 FORI=1TO16:GET#15,A$:PRINTASC(A$+CHR$(0));:NEXT\r30 CLOSE15:PRINT:PRINT"MR"" DONE"\rRUN\r' \
        --until-text 'MR DONE' --max-cycles 300000000 --screen -- -8 m.d64 "$@" > screen.txt
    want=$(od -An -tu1 -N16 "$roms/dos1541" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    got=$(sed -n '/^RUN/,/^MR DONE/p' screen.txt | sed '1d;$d' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    test "$got" = "$want" || { echo "M-R gave '$got', the ROM holds '$want'"; exit 1; }
    ;;
commands)
    head -c 400 /dev/urandom > x.prg
    head -c 600 /dev/urandom > y.prg
    cc1541 -n cmds -f a1 -w small.prg -f a2 -w p.prg -f b -w small.prg -f x -w x.prg -f y -w y.prg \
        -f o -O -w p.prg c.d64 > /dev/null
    "$testrun" --roms "$roms" \
        --type '10 FORI=1TO4:READC$:OPEN15,8,15,C$\r15 INPUT#15,A,B$,C,D:PRINTC$;A;B$;C;D:CLOSE15:NEXT:END\r20 DATA"C:CD=X,Y","S:A*","R:NEW=B","V"\rRUN\rLOAD"$",8\rLIST\r' \
        --until-text 'BLOCKS FREE.' --max-cycles 300000000 --screen -- -8 c.d64 "$@" > screen.txt
    grep -q '^C:CD=X,Y 0 OK 0  0' screen.txt
    grep -q '^S:A\* 2 FILES SCRATCHED 1  0' screen.txt
    grep -q '^R:NEW=B 0 OK 0  0' screen.txt
    grep -q '^V 0 OK 0  0' screen.txt
    cc1541 c.d64 | sed 's/\x1b\[[0-9]*m//g' > theirs.txt
    for gone in a1 a2 b o; do
        ! grep -q "\"$gone\"" theirs.txt || { echo "$gone is still listed"; exit 1; }
    done
    grep -q '"new"' theirs.txt
    grep -q '"cd"' theirs.txt
    free=$(sed -n 's/^\([0-9]*\) BLOCKS FREE\..*/\1/p' screen.txt)
    grep -q "^$free blocks free" theirs.txt
    cbmconvert -N -d c.d64 > /dev/null 2>&1
    cat x.prg y.prg | cmp - cd.prg
    # cbmconvert leaves track 53 free in the BAM; V allocates it, and both then count 1327.
    head -c 100 /dev/urandom > one.prg
    cbmconvert -n -D7 v.d71 one.prg > /dev/null 2>&1
    "$testrun" --roms "$roms" --type 'OPEN15,8,15,"V":CLOSE15\rLOAD"$",8\rLIST\r' \
        --until-text 'BLOCKS FREE.' --max-cycles 300000000 --screen -- -8 v.d71 "$@" > screen.txt
    grep -q '^1327 BLOCKS FREE\.' screen.txt
    cc1541 v.d71 | grep -q '^1327 blocks free'
    ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
echo "$check passed"
