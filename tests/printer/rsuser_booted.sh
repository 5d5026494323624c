#!/bin/sh
# The Kernal's RS232 channel with and without the userport interface switched on.
# Arguments: zuvo-testrun, ROM folder, work folder.
testrun=$1 roms=$2 work=$3
for rom in kernal basic chargen; do
    test -f "$roms/$rom" || { echo "skipped: no ROM images in $roms"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" || exit 1
for run in off on; do
    opt=+rsuser
    [ $run = on ] && opt=-rsuser
    ZUVO_TESTRUN_LOG="$work/$run.log" "$testrun" --roms "$roms" \
        --type 'OPEN2,2,0,CHR$(6):PRINT#2,"A":CLOSE2\r' --until-text READY. --max-cycles 60000000 --screen \
        -- $opt > "$work/$run.txt" 2>&1 || { cat "$work/$run.txt"; echo "FAILED: no READY. with $opt"; exit 1; }
    grep 'Error - ' "$work/$run.log" > "$work/$run.errors"
done
diff "$work/off.errors" "$work/on.errors" || { echo "FAILED: -rsuser changed the errors logged"; exit 1; }
echo "both runs at READY., $(wc -l < "$work/on.errors") error lines in each"
