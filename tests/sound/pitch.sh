#!/bin/sh
# pitch.sh FILE [CHANNEL [LOW HIGH]]: the pitch of a tone in a sound file, from zero crossings.
# The channel (1 by default) is band-limited to LOW..HIGH Hz (100 and 600 by default), then the
# rising zero crossings after the first half second are timed, each interpolated between the two
# samples around it; a crossing only counts once the signal went below -0.01 since the last one,
# so noise around zero does not count twice. Prints "N.NN Hz", or "no tone" (exit 1) when fewer
# than 10 crossings were found.
set -eu
if [ $# -lt 1 ] || [ $# -gt 4 ] || [ $# -eq 3 ]; then
    echo "usage: pitch.sh FILE [CHANNEL [LOW HIGH]]" >&2
    exit 2
fi
file=$1
channel=${2:-1}
low=${3:-100}
high=${4:-600}

sox "$file" -t dat - remix "$channel" highpass "$low" lowpass "$high" lowpass "$high" |
awk '
    /^;/ { next }
    {
        t = $1 + 0; v = $2 + 0
        if (t >= 0.5) {
            if (v < -0.01) armed = 1
            if (armed && have_prev && pv < 0 && v >= 0) {
                x = pt + (t - pt) * (0 - pv) / (v - pv)
                if (n == 0) first = x
                last = x
                n++
                armed = 0
            }
        }
        pt = t; pv = v; have_prev = 1
    }
    END {
        if (n < 10) { print "no tone"; exit 1 }
        printf "%.2f Hz\n", (n - 1) / (last - first)
    }'
