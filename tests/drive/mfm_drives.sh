#!/bin/sh
# A true 1581, 1571 or 1570 on its own DOS beside the booted machine, on images cc1541 writes:
# the identification, LOAD and RUN of the 33-block ZLOADTEST, the directory against cc1541's
# listing, a SAVE the host's tools read back and, in the Release build, a format with N:.
# Arguments: zuvo-testrun, ROM folder, zloadtest.prg, work folder, drive type, formats (1 or 0).
set -e
testrun=$1 roms=$2 prg=$3 work=$4 type=$5 formats=$6
for rom in kernal basic chargen dos1570 dos1571 dos1581; do
    test -f "$roms/$rom" || { echo "skipped: no $rom in $roms"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"

run() {
    image=$1
    shift
    "$testrun" --roms "$roms" --max-cycles 400000000 --screen "$@" -- -drive8type "$type" -8 "$image"
}

# cc1541's listing, upper-cased, without its escapes and trailing blanks, must stand on the
# screen in the same order (the lines in $2 of it: "all" or "entries", without blocks free).
same_listing() {
    cc1541 "$1" | sed -e 's/\x1b\[[0-9;]*m//g' -e 's/ *$//' | tr a-z A-Z | grep -v '^ADDING\|^$' > want.txt
    if [ "$2" = entries ]; then
        grep -v 'BLOCKS FREE' want.txt > want2.txt && mv want2.txt want.txt
    fi
    sed -e 's/ *$//' screen.txt | grep -F -x -f want.txt > got.txt || true
    cmp want.txt got.txt || { echo "listing differs:"; cat want.txt; cat screen.txt; exit 1; }
}

status='10 OPEN15,8,15:INPUT#15,A,B$,C,D:PRINTA;B$\rRUN\r'
wait_ok='NEW\r10 OPEN15,8,15:INPUT#15,A:PRINT"ERR"A\rRUN\r'

case "$type" in
1581)
    cc1541 -n "zuvo test" -i "81 3d" -f zloadtest -w "$prg" z.d81 > /dev/null
    run z.d81 --type "$status" --until-text "1581" > screen.txt
    grep -q '^ 73 COPYRIGHT CBM DOS V10 1581' screen.txt
    run z.d81 --type 'LOAD"*",8\rRUN\r' --until-text 'ZUVO LOAD OK' > screen.txt
    run z.d81 --type 'LOAD"$",8\rLIST\r' --until-text 'BLOCKS FREE.' > screen.txt
    same_listing z.d81 all
    grep -q '^3127 BLOCKS FREE\.' screen.txt
    # The DOS keeps a track in its cache for a while after the status: run on past it.
    cp z.d81 s.d81
    run s.d81 --prg "$prg" --type "SAVE\"ZCOPY\",8\\r$wait_ok" --run-cycles 30000000 > screen.txt
    grep -q '^ERR 0' screen.txt
    cc1541 s.d81 | grep -q '^33 *"zcopy" *prg'
    cbmconvert -N -d s.d81 > /dev/null 2>&1
    cmp zcopy.prg "$prg"
    if [ "$formats" = 1 ]; then
        cc1541 -n blank b.d81 > /dev/null
        run b.d81 --type '10 OPEN15,8,15,"N:ZUVO 81,Z8":INPUT#15,A:PRINT"ERR"A\rRUN\rLOAD"$",8\rLIST\r' \
            --run-cycles 80000000 > screen.txt
        grep -q '^ERR 0' screen.txt
        grep -q '^0 "ZUVO 81 *" Z8 3D' screen.txt
        grep -q '^3160 BLOCKS FREE\.' screen.txt
        cc1541 b.d81 | grep -q '^3160 blocks free'
    fi
    ;;
1571)
    cc1541 -n "zuvo test" -i "81 3d" -f zloadtest -w "$prg" z.d71 > /dev/null
    run z.d71 --type "$status" --until-text "1571" > screen.txt
    grep -q '^ 73 CBM DOS V3.0 1571' screen.txt
    run z.d71 --type 'OPEN15,8,15,"U0>M0":CLOSE15\rLOAD"ZLOADTEST",8\rRUN\r' --until-text 'ZUVO LOAD OK' > screen.txt
    run z.d71 --type 'OPEN15,8,15,"U0>M0":CLOSE15\rLOAD"$",8\rLIST\r' --until-text 'BLOCKS FREE.' > screen.txt
    same_listing z.d71 entries
    if [ "$formats" = 1 ]; then
        cc1541 -n blank b.d71 > /dev/null
        run b.d71 --type '10 OPEN15,8,15,"U0>M1":PRINT#15,"N:ZUVO 71,Z7":INPUT#15,A:PRINT"ERR"A\rRUN\rLOAD"$",8\rLIST\r' \
            --until-text 'BLOCKS FREE.' > screen.txt
        grep -q '^ERR 0' screen.txt
        grep -q '^1328 BLOCKS FREE\.' screen.txt
        run b.d71 --prg "$prg" --type "OPEN15,8,15,\"U0>M1\":CLOSE15\\rSAVE\"ZCOPY\",8\\r$wait_ok" \
            --until-text 'ERR 0' > screen.txt
        cbmconvert -N -d b.d71 > /dev/null 2>&1
        cmp zcopy.prg "$prg"
        run b.d71 --type 'OPEN15,8,15,"U0>M1":CLOSE15\rLOAD"ZCOPY",8\rRUN\r' --until-text 'ZUVO LOAD OK' > screen.txt
    fi
    ;;
1570)
    cc1541 -n "zuvo test" -i "zt 2a" -f zloadtest -w "$prg" zuvo.d64 > /dev/null
    run zuvo.d64 --type "$status" --until-text "1570" > screen.txt
    grep -q '^ 73 CBM DOS V3.0 1570' screen.txt
    run zuvo.d64 --type 'LOAD"ZLOADTEST",8\rRUN\r' --until-text 'ZUVO LOAD OK' > screen.txt
    ;;
esac
echo "true $type passed"
