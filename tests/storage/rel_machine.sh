#!/bin/sh
# Relative files on the booted machine: a BASIC program creates one on a disk formatted by N,
# writes 30 records through P and PRINT#, reopens it and reads them back in reverse; the host's
# disk tools read the result. Then the other way: a PC64 R00 put on a disk by cbmconvert reads
# back the same, and a write-protected attach reads but refuses writes and new files.
# Arguments: zuvo-testrun, ROM folder, work folder, then the program options that follow "--".
set -e
testrun=$1 roms=$2 work=$3
shift 3
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"

# Every record "REC n" must be on the screen, read back from 30 down to 1.
check_records() {
    i=1
    while [ $i -le 30 ]; do
        grep -q "REC $i\( \|\$\)" "$1" || { echo "record $i missing from $1"; exit 1; }
        i=$((i + 1))
    done
    grep -q '^REC 30 *REC 29 *REC 28 *REC 27' "$1"
    grep -q 'RECORDS OK' "$1"
}

read_back='30 OPEN15,8,15:Z$=CHR$(0):OPEN2,8,2,"DATA"\r40 FORI=30TO1STEP-1:PRINT#15,"P"CHR$(2)CHR$(I)Z$CHR$(1)\r45 INPUT#2,A$:PRINTA$,:NEXT\r50 CLOSE2:CLOSE15:PRINT:PRINT"RECORDS"" OK"\r'

head -c 174848 /dev/zero > t.d64
"$testrun" --roms "$roms" \
    --type 'OPEN15,8,15,"N:TEST,AB":CLOSE15\r10 OPEN15,8,15:OPEN2,8,2,"DATA,L,"+CHR$(100):Z$=CHR$(0)\r20 FORI=1TO30:PRINT#15,"P"CHR$(2)CHR$(I)Z$CHR$(1)\r25 PRINT#2,"REC"STR$(I):NEXT:CLOSE2:CLOSE15\r'"$read_back"'RUN\r' \
    --until-text 'RECORDS OK' --max-cycles 300000000 --screen -- -8 t.d64 "$@" > write.txt
check_records write.txt
cc1541 t.d64 | grep -q '^13 *"data" *rel'
cbmconvert -P -d t.d64 > /dev/null 2>&1
# A PC64 header of 26 bytes (record length at byte 25), then 30 records of 100 bytes.
test "$(od -An -tu1 -j25 -N1 data.r00 | tr -d ' ')" = 100
test "$(wc -c < data.r00)" = 3026
i=1
while [ $i -le 30 ]; do
    printf 'REC %d\r' $i > want
    head -c $((100 - $(wc -c < want))) /dev/zero >> want
    dd if=data.r00 bs=1 skip=$((26 + 100 * (i - 1))) count=100 2>/dev/null > got
    cmp -s want got || { echo "record $i of data.r00 differs"; exit 1; }
    i=$((i + 1))
done

# The reverse: records of an R00 written here, the name padded with $A0 as the directory holds it.
{
    printf 'C64File\000DATA'
    printf '\240\240\240\240\240\240\240\240\240\240\240\240\000\144'
    i=1
    while [ $i -le 30 ]; do
        printf 'REC %d\r' $i > rec
        cat rec
        head -c $((100 - $(wc -c < rec))) /dev/zero
        i=$((i + 1))
    done
} > in.r00
cbmconvert -p -D4 r.d64 in.r00 > /dev/null 2>&1
"$testrun" --roms "$roms" --type "${read_back}RUN\\r" \
    --until-text 'RECORDS OK' --max-cycles 300000000 --screen -- -8 r.d64 "$@" > reverse.txt
check_records reverse.txt

# Write-protected: positioning and reading work, a write and a new file answer 26.
sum=$(md5sum < t.d64)
"$testrun" --roms "$roms" \
    --type '10 OPEN15,8,15:Z$=CHR$(0):OPEN2,8,2,"DATA"\r20 PRINT#15,"P"CHR$(2)CHR$(7)Z$CHR$(1):INPUT#2,A$:PRINT"GOT "A$\r30 PRINT#15,"P"CHR$(2)CHR$(7)Z$CHR$(1):PRINT#2,"X":INPUT#15,A,B$:PRINT"W";A;B$\r40 OPEN3,8,3,"NEW,L,"+CHR$(20):INPUT#15,A,B$:PRINT"N";A;B$\r50 CLOSE3:CLOSE2:CLOSE15:PRINT"RO"" DONE"\rRUN\r' \
    --until-text 'RO DONE' --max-cycles 300000000 --screen -- -attach8ro -8 t.d64 "$@" > readonly.txt
grep -q '^GOT REC 7' readonly.txt
grep -q '^W 26 WRITE PROTECT ON' readonly.txt
grep -q '^N 26 WRITE PROTECT ON' readonly.txt
test "$(md5sum < t.d64)" = "$sum"
echo "relative files passed"
