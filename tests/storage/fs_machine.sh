#!/bin/sh
# The file-system device on the booted machine: the "$" listing, P00 files both ways with
# cbmconvert, channel 15 from BASIC, and unit 11 (raw saves) kept inside its folder.
# Arguments: zuvo-testrun, ROM folder, work folder, then options for every run (+truedrive).
set -e
testrun=$1 roms=$2 work=$3
shift 3
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
command -v cbmconvert > /dev/null || { echo "skipped: needs cbmconvert"; exit 77; }
rm -rf "$work" && mkdir -p "$work/dir" "$work/sentinel" && cd "$work"
# Types the text, then a line that prints FINISHED once the rest has run.
run() {
    out=$1 type=$2
    shift 2
    "$testrun" --roms "$roms" --type "$type"'PRINT"FIN"+"ISHED"\r' --until-text FINISHED --max-cycles 300000000 \
        --screen -- "$@" > "$out" \
        || { echo "FAILED: $out"; cat "$out"; exit 1; }
}
fail() {
    echo "FAILED: $*"
    exit 1
}
# Program line $1 prints the status line after a command; RUN it.
status() {
    echo "$1 OPEN15,$2,15,$3:INPUT#15,A,B\$,C,D:PRINTA;B\$;C;D:CLOSE15"
}

# The listing: header, blocks and types, "*" for an empty file, " DIR" for a folder.
printf '\001\010\016\010\012\000\231\042HI\042\000\000\000' > dir/hi
: > dir/empty
mkdir dir/sub
run list.txt 'LOAD"$",8\rLIST\r' -fs8 dir "$@"
grep -q '^0 .*" ZUVO *$' list.txt || fail "listing header"
grep -q '^[0-9]* *"SUB" *DIR *$' list.txt || fail "folder line"
grep -q '^0 *"EMPTY" *\*PRG *$' list.txt || fail "empty file line"
grep -q '^1 *"HI" *PRG *$' list.txt || fail "file line"

# P00 saves on unit 8, read back by cbmconvert from a lower-case copy.
run save.txt '10 PRINT"HI"\rSAVE"HELLO WORLD",8\rSAVE"HELLO-WORLD",8\r' -fs8 dir "$@"
test -f dir/HELLWRLD.P00 || fail "HELLWRLD.P00 missing"
test -f dir/HELLWRLD.P01 || fail "HELLWRLD.P01 missing"
mkdir conv && cp dir/HELLWRLD.P00 conv/hellwrld.p00
(cd conv && cbmconvert -v2 -N -p hellwrld.p00 > /dev/null 2>&1)
tail -c +27 dir/HELLWRLD.P00 | cmp - conv/hello*.prg || fail "cbmconvert's extract differs"

# A P00 made by cbmconvert loads by its CBM name and lists with it.
mkdir made && printf '\001\010\020\010\012\000\231\042MADE OK\042\000\000\000' > 'made/made it.prg'
(cd made && cbmconvert -P -n 'made it.prg' > /dev/null 2>&1 && rm 'made it.prg')
run made.txt 'LOAD"$",8\rLIST\rLOAD"MADE IT",8\rRUN\r' -fs8 made "$@"
grep -q '"MADE IT" *PRG' made.txt || fail "cbmconvert's P00 not listed by its name"
grep -q "^MADE OK" made.txt || fail "cbmconvert's P00 did not load by its name"

# Channel 15 from BASIC.
cp dir/hi dir/raw
run banner.txt "$(status 20 8 '""')\rRUN\r" -fs8 dir "$@"
grep -q '^ 73 ZUVO FS DRIVER V2.0 0  0' banner.txt || fail "banner"
run chan2.txt "5 OPEN2,8,2,\"\$\"\r$(status 30 8 '""')\r99 CLOSE2\rRUN\r" -fs8 dir "$@"
grep -q '^ 60 WRITE FILE OPEN 0  0' chan2.txt || fail "listing on channel 2"
run scratch.txt "$(status 40 8 '"S:HELLO WORLD"')\r$(status 50 8 '"S:RAW"')\rRUN\r" -fs8 dir "$@"
test "$(grep -c '^ 1 FILES SCRATCHED' scratch.txt)" = 2 || fail "scratch"
test ! -f dir/HELLWRLD.P00 && test ! -f dir/raw || fail "scratched files remain"
cp dir/hi dir/a && cp dir/empty dir/b
run rename.txt "$(status 60 11 '"R:B=A"')\rRUN\r" -device11 1 -fs11 dir "$@"
grep -q '^ 63 FILE EXISTS' rename.txt || fail "rename onto an existing file"
cmp dir/a dir/hi && test ! -s dir/b || fail "rename changed a file"
run block.txt "$(status 70 8 '"B-A:0,18,1"')\r$(status 80 8 '"B-A:0,18,1"')\r$(status 90 8 '"B-A"')\r$(status 100 8 '"B-A:0,200,1"')\rRUN\r" \
    -fs8 dir "$@"
grep -q '^ 0 OK 0  0' block.txt || fail "first B-A"
grep -q '^ 65 NO BLOCK 18  2' block.txt || fail "B-A on a used block"
test "$(grep -c '^ 66 ILLEGAL TRACK OR SECTOR' block.txt)" = 2 || fail "B-A without numbers or with track 200"

# Unit 11 saves raw files: names that would leave its folder are refused, the folder beside it
# stays as it was.
printf 'keep' > sentinel/victim
printf 'keep' > victim
before=$(cd sentinel && ls -la --time-style=+ . && md5sum victim)
run escape.txt "$(printf '%s' \
  '10 FORI=1TO5:READN$:IFI=4THENN$=CHR$(1)+CHR$(1)\r' \
  '12 IFI=5THENN$="A"+CHR$(13)+"B"\r' \
  '14 SAVEN$,11:OPEN15,11,15:GOSUB90:NEXT\r' \
  '20 FORI=1TO8:READC$:OPEN15,11,15,C$:GOSUB90:NEXT\r' \
  '30 LOAD"$/ETC",11\r' \
  '40 DATA "../ESCAPE","../SENTINEL/X","A",X,X\r' \
  '50 DATA "S:../VICTIM","R:X=../VICTIM","CD:/","CD:.."\r' \
  '60 DATA "MD:../X","RD:../X","CD:../SENTINEL","RD:../SENTINEL"\r' \
  '90 INPUT#15,A,B$,C,D:PRINT"R"A:CLOSE15:RETURN\r' \
  'RUN\r')" -device11 1 -fs11 dir "$@"
answers=$(grep '^R ' escape.txt | tr -d ' R' | tr '\n' ' ')
test "$answers" = "33 33 0 33 33 33 33 62 62 62 62 62 62 " || { cat escape.txt; fail "refusals on unit 11: $answers"; }
grep -q 'FILE NOT FOUND  ERROR IN 30' escape.txt || fail 'LOAD"$/ETC",11'
after=$(cd sentinel && ls -la --time-style=+ . && md5sum victim)
test "$before" = "$after" || fail "the sentinel folder changed"
test "$(cat victim)" = keep || fail "victim beside the folder changed"
test ! -e escape && test ! -e ESCAPE || fail "a file escaped"
run escape8.txt '10 PRINT\rSAVE"../ESCAPE",8\r' -fs8 dir "$@"
test -f dir/ESCAPE.P00 || fail "SAVE \"../ESCAPE\",8 did not write ESCAPE.P00 in the folder"
run sub.txt "$(status 110 11 '"MD:SUB2"')\r$(status 120 11 '"CD:SUB2"')\rRUN\rNEW\r10 PRINT\rSAVE\"PROG\",11\r" \
    -device11 1 -fs11 dir "$@"
test -f dir/sub2/prog || fail "SAVE after MD and CD"
echo "file-system device machine checks passed"
