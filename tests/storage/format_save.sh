#!/bin/sh
# On the booted machine: N formats a zero-filled 174848-byte file, SAVE writes a 300-byte program,
# and the host's own disk tools accept the result. Then the statuses of scratch, SAVE over a
# name, SAVE with "@0:" and a missing file.
# Arguments: zuvo-testrun, ROM folder, work folder.
set -e
testrun=$1 roms=$2 work=$3
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"
head -c 174848 /dev/zero > t.d64
# Load address $0801, then 298 bytes counting up.
{ printf '\001\010'; i=0; while [ $i -lt 298 ]; do printf "\\$(printf %o $((i % 256)))"; i=$((i + 1)); done; } > p.prg
"$testrun" --roms "$roms" --prg p.prg \
    --type 'OPEN15,8,15,"N:TEST,AB":CLOSE15\rSAVE"PROG",8\rLOAD"$",8\rLIST\r' \
    --until-text 'BLOCKS FREE.' --max-cycles 200000000 --screen -- -8 t.d64 +truedrive > screen.txt
grep -q '^2 *"PROG" *PRG' screen.txt
grep -q '^662 BLOCKS FREE\.' screen.txt
cc1541 -V t.d64 2>&1 | grep -q 'CBM DOS validation passed'
cc1541 t.d64 | grep -q '^662 blocks free'
cbmconvert -N -d t.d64 > /dev/null 2>&1
cmp prog.prg p.prg
# 17/0 then 17/10; the second sector's byte 1 is 47 (300 - 254 + 1).
dd if=t.d64 bs=256 skip=$((16 * 21)) count=1 2>/dev/null | od -An -tu1 -N2 | grep -q '^ *17 *10$'
dd if=t.d64 bs=256 skip=$((16 * 21 + 10)) count=1 2>/dev/null | od -An -tu1 -N2 | grep -q '^ *0 *47$'

"$testrun" --roms "$roms" \
    --type '10 OPEN15,8,15,"S:PROG":INPUT#15,A,B$,C,D:PRINTA;B$;C;D\rRUN\r' \
    --until-text 'SCRATCHED 1  0' --max-cycles 200000000 --screen -- -8 t.d64 +truedrive > status.txt
grep -q '^ 1 FILES SCRATCHED 1  0' status.txt

# SAVE over a name answers 63, "@0:" replaces it in place, a missing file answers 62.
"$testrun" --roms "$roms" \
    --type '10 OPEN15,8,15:INPUT#15,A,B$,C,D:PRINTA;B$;C;D:CLOSE15\rSAVE"P2",8\rSAVE"P2",8\rRUN\rSAVE"@0:P2",8\rRUN\rLOAD"NOSUCH",8\rRUN\r' \
    --until-text 'NOT FOUND 0  0' --max-cycles 300000000 --screen -- -8 t.d64 +truedrive > replace.txt
grep -q '^ 63 FILE EXISTS 0  0' replace.txt
grep -q '^ 0 OK 0  0' replace.txt
grep -q '^ 62 FILE NOT FOUND 0  0' replace.txt
cc1541 t.d64 | grep -q '^663 blocks free'
echo "format, save and scratch passed"
