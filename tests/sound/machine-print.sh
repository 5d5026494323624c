#!/bin/sh
# machine-print.sh TESTRUN ROMS LINE TEXT [PROGRAM OPTIONS]: types the BASIC LINE ("\r" is RETURN)
# on the booted machine; TEXT must show on the screen within 20 M cycles.
set -eu
testrun=$1
roms=$2
line=$3
text=$4
shift 4
if [ ! -f "$roms/kernal" ]; then
    echo "skipped: $roms/kernal not found"
    exit 77
fi
"$testrun" --roms "$roms" --type "$line" --until-text "$text" --max-cycles 20000000 --screen -- "$@"
