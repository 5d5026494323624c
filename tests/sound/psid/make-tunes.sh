#!/bin/sh
# make-tunes.sh DIR: assembles the test tunes with ca65 and wraps them in PSID and RSID headers
# (mkpsid.py) as DIR/NAME.sid; exit 77 without ca65, ld65 or python3.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
for tool in ca65 ld65 python3; do
    command -v $tool >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build NAME SOURCE [ca65 options]
build() {
    name=$1
    src=$2
    shift 2
    ca65 "$@" -o "$work/$name.o" "$here/$src"
    ld65 -C "$here/tune.cfg" -o "$work/$name.bin" "$work/$name.o"
}

# wrap NAME CODE [mkpsid options]; a NAME ending in .gz is the whole file name.
wrap() {
    name=$1
    code=$2
    shift 2
    file="$dir/$name.sid"
    case $name in *.gz) file="$dir/$name" ;; esac
    python3 "$here/mkpsid.py" "$@" "$work/$code.bin" "$file"
}

build marker marker.s
build tone tone.s
build tone2 tone.s -D 'SECOND=$d420'
build tonede tone.s -D 'SECOND=$de00'
build highmem highmem.s
build lowvec lowvec.s

# Three songs, song 2 timed by CIA 1; a copy whose start song is 3.
wrap marker marker --load 0x1000 --play 0x1003 --songs 3 --start 1 --speed 2 --name "Marker tune"
wrap marker3 marker --load 0x1000 --play 0x1003 --songs 3 --start 3 --speed 2
# Installs its own interrupt (play address 0), timed by CIA 1.
wrap custom marker --load 0x1000 --play 0 --songs 1 --speed 1
wrap ntsc marker --load 0x1000 --play 0x1003 --songs 1 --flags 8
# Over the driver's start signature at $8000-$8008.
wrap highmem highmem --load 0x8000 --init 0x8010 --play 0
# Below $031A, with its own vectors.
wrap lowvec lowvec --load 0x0300 --init 0x031a --play 0 --speed 1
# A version 1 header with the load address in the data, and a gzipped RSID file.
wrap v1 tone --version 1 --load 0x1000 --init 0x1000 --play 0x1003 --load-in-data
wrap rsid.sid.gz tone --magic RSID --load 0x1000 --init 0x1000 --play 0x1003 --gzip
wrap tone tone --load 0x1000 --init 0x1000 --play 0x1003
# Second SIDs: $42 is $D420, $E0 is $DE00; $43 (odd) and $40 ($D400) name none.
wrap stereo tone2 --load 0x1000 --init 0x1000 --play 0x1003 --second-sid 0x4200
wrap stereode tonede --load 0x1000 --init 0x1000 --play 0x1003 --second-sid 0xe000
wrap mono43 tone --load 0x1000 --init 0x1000 --play 0x1003 --second-sid 0x4300
wrap mono40 tone --load 0x1000 --init 0x1000 --play 0x1003 --second-sid 0x4000
