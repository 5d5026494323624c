#!/bin/sh
# A true 1541 (factory settings) on disk images cc1541 made: the listing as cc1541 gives it, a SAVE
# and a format the host's tools read back, and a write-protected image that stays as it was.
# Arguments: zuvo-testrun, ROM folder, zloadtest.prg, work folder.
set -e
testrun=$1 roms=$2 prg=$3 work=$4
for rom in kernal basic chargen dos1541; do
    test -f "$roms/$rom" || { echo "skipped: no ROM image $roms/$rom"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"
run() { "$testrun" --roms "$roms" --max-cycles 300000000 --screen "$@"; }
# cc1541 marks the header line with terminal escapes; the screen has neither them nor trailing blanks.
# cc1541 prints shifted PETSCII letters (its upper-case input) as capitals: on the C64's upper-case
# screen they are graphics, which the screen dump shows as "#".
plain() { sed 's/\x1b\[[0-9;]*m//g; s/ *$//' | tr a-z A-Z | grep -v '^$'; }
cc1541_screen() { sed 's/\x1b\[[0-9;]*m//g; /^0 "/,/blocks free/!d; s/[A-Z]/#/g' | plain; }

cc1541 -n "ZUVO TEST" -i "zt 2a" -f zloadtest -w "$prg" zuvo.d64 > /dev/null

# The directory, line for line, down to the blocks-free line.
run --type 'LOAD"$",8\rLIST\r' --until-text 'BLOCKS FREE.' -- -8 zuvo.d64 > listing.txt
cc1541 zuvo.d64 | cc1541_screen > want.txt
plain < listing.txt | sed -n '/^0 "/,/BLOCKS FREE\./p' > got.txt
diff want.txt got.txt

# SAVE, then the error channel; the host's tools see the copy.
cp zuvo.d64 save.d64
run --prg "$prg" --type 'SAVE"ZCOPY",8\r10 OPEN15,8,15:INPUT#15,A:PRINT"ERR"A\rRUN\r' --until-text 'ERR 0' \
    -- -8 save.d64 > save.txt
cc1541 save.d64 | grep -q '^33 *"zcopy" *prg'
cc1541 save.d64 | grep -q '^598 blocks free'
cbmconvert -N -d save.d64 > /dev/null 2>&1
cmp zcopy.prg "$prg"

# N: on a blank image.
cc1541 -n blank b.d64 > /dev/null
run --type '10 OPEN15,8,15,"N:ZUVO NEW,ZN":INPUT#15,A:PRINT"ERR"A\rRUN\r' --until-text 'ERR 0' -- -8 b.d64 > new.txt
cc1541 b.d64 | plain | grep -q '^0 "ZUVO NEW        " ZN 2A$'
cc1541 b.d64 | grep -q '^664 blocks free'

# Write-protected: the DOS answers 26 and the file keeps its bytes.
cp zuvo.d64 ro.d64
before=$(md5sum < ro.d64)
run --prg "$prg" --type 'SAVE"ZCOPY",8\r10 OPEN15,8,15:INPUT#15,A,B$:PRINTA;B$\rRUN\r' --until-text 'PROTECT ON' \
    -- -attach8ro -8 ro.d64 > ro.txt
grep -q '^ 26 WRITE PROTECT ON' ro.txt
test "$(md5sum < ro.d64)" = "$before"
echo "listing, save, format and write protection passed"
