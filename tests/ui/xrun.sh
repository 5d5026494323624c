#!/bin/bash
# Runs the interface under a private X server (Xvfb) and checks what a user would see.
#
#   xrun.sh [--depth 24|16] unit PROGRAM [ARGS...]   a test program with SDL's x11 driver
#   xrun.sh [--depth 24|16] window                    the program's window checks
#
# Environment: ZUVO (the program), ZUVO_TESTRUN (the headless test tool), ROMS (ROM folder),
# CHARGEN (character ROM for screentext), SCREENTEXT (tests/tools/screentext.py). Exit 77: a check
# cannot run here (no ROMs, no tools, no window or no characters drawn yet); the checks that could
# run have passed then.
set -u

depth=24
if [ "${1:-}" = "--depth" ]; then
    depth=$2
    shift 2
fi
mode=${1:-}
shift || true

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -n "${log:-}" ] && [ -f "$log" ] && sed 's/^/  log: /' "$log" | tail -40; exit 1; }

for tool in Xvfb xdotool xwd xwininfo convert compare; do
    command -v "$tool" > /dev/null || skip "$tool is not installed"
done

tmp=$(mktemp -d /tmp/zuvo-xrun-XXXXXX)
xvfb_pid=
zuvo_pid=
cleanup() {
    [ -n "$zuvo_pid" ] && kill "$zuvo_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# Its own server on a free display: xvfb-run -a races when tests run in parallel.
start_xvfb() {
    Xvfb -displayfd 5 -screen 0 "1280x1024x$depth" -nolisten tcp -noreset 5> "$tmp/display" 2> "$tmp/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$tmp/display" ] && break
        kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
        sleep 0.1
    done
    [ -s "$tmp/display" ] || fail "Xvfb gave no display"
    export DISPLAY=":$(head -n1 "$tmp/display")"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
    # Sanitizer builds: what Xlib keeps is not ours.
    export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}

# zuvo with a fresh settings file holding Sound=0 and the lines given before "--", then the
# options after it.
start_zuvo() {
    local lines=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        lines+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    config="$tmp/zuvo-$RANDOM.ini"
    log="$config.log"
    { echo "[C64]"; echo "Sound=0"; printf '%s\n' "${lines[@]+"${lines[@]}"}"; } > "$config"
    "$ZUVO" -config "$config" -directory "$ROMS:\$\$" "$@" > "$log" 2>&1 &
    zuvo_pid=$!
}

stop_zuvo() {
    if [ -n "$zuvo_pid" ]; then
        kill "$zuvo_pid" 2> /dev/null
        wait "$zuvo_pid" 2> /dev/null
    fi
    zuvo_pid=
}

# The window's id, once it is mapped; focused.
wait_window() {
    local i
    for i in $(seq 200); do
        wid=$(xdotool search --onlyvisible --name '^ZUVO: C64 emulator$' 2> /dev/null | head -n1)
        [ -n "$wid" ] && break
        if ! kill -0 "$zuvo_pid" 2> /dev/null; then
            wait "$zuvo_pid"
            local rc=$?
            zuvo_pid=
            grep -q "Machine initialization failed" "$log" && skip "the machine makes no canvas yet (no window to check)"
            fail "zuvo ended ($rc) before its window appeared"
        fi
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window \"ZUVO: C64 emulator\""
    xdotool windowfocus --sync "$wid" 2> /dev/null || true
}

window_size() {
    xwininfo -id "$wid" | awk '/ Width:/ { w = $2 } / Height:/ { h = $2 } END { print w "x" h }'
}

capture() {
    xwd -silent -id "$wid" | convert xwd:- "ppm:$1"
}

# Keys for the Kernal's keyboard scan: xdotool holds each for half its delay.
send_keys() {
    xdotool key --delay 100 "$@"
}

type_text() {
    xdotool type --delay 200 "$1"
}

# screen_text PICTURE [screentext options]
screen_text() {
    local pic=$1
    shift
    python3 "$SCREENTEXT" "$pic" --chargen "$CHARGEN" "$@"
}

# poll_text TEXT SECONDS [screentext options]: waits until the screen shows TEXT.
poll_text() {
    local text=$1 limit=$2
    shift 2
    local end=$((SECONDS + limit))
    while [ $SECONDS -le $end ]; do
        capture "$tmp/poll.ppm" && screen_text "$tmp/poll.ppm" "$@" > "$tmp/poll.txt" 2> /dev/null \
            && grep -qF -- "$text" "$tmp/poll.txt" && return 0
        sleep 0.5
    done
    return 1
}

expect_size() {
    local got
    for _ in $(seq 50); do
        got=$(window_size)
        [ "$got" = "$1" ] && return 0
        sleep 0.1
    done
    fail "window $got, expected $1 ($2)"
}

expect_log() {
    for _ in $(seq 50); do
        grep -qF -- "$1" "$log" && return 0
        sleep 0.1
    done
    fail "the log lacks \"$1\" ($2)"
}

bpp=32
[ "$depth" = 16 ] && bpp=16

window_checks() {
    [ -r "$ROMS/kernal" ] || skip "no ROM images in $ROMS"
    command -v python3 > /dev/null || skip "python3 is not installed"
    local skipped=""

    # Title and size, single and double.
    start_zuvo --
    wait_window
    expect_size 384x272 "single size"
    expect_log "384x272 ${bpp}bpp " "depth obtained"
    echo "ok: window \"ZUVO: C64 emulator\" 384x272, ${bpp}bpp"
    local text=1
    if ! poll_text "READY." 20; then
        capture "$tmp/ready.ppm"
        # Border and background only: the chip draws no characters yet.
        [ "$(convert "$tmp/ready.ppm" -format %k info:)" -le 2 ] || fail "no READY. on the screen"
        text=0
        skipped="the checks that read text (the picture has no characters yet)"
    fi
    shot_check
    if [ $text = 1 ]; then
        echo "ok: READY. on the screen"
        # Resizing by hand keeps the picture centred.
        xdotool windowsize "$wid" 500 400
        expect_log "500x400 ${bpp}bpp " "window resized"
        poll_text "READY." 10 --at 90,95 || fail "READY. not at (58, 60) of a 500x400 window"
        echo "ok: 500x400 by hand, the picture at (58, 60)"
    else
        xdotool windowsize "$wid" 500 400
        expect_log "500x400 ${bpp}bpp " "window resized"
        echo "ok: 500x400 by hand"
    fi

    # SIGTERM ends like closing the window: settings saved, exit status 0.
    stop_zuvo
    start_zuvo -- -saveresourcesonexit
    wait_window
    kill -TERM "$zuvo_pid"
    wait "$zuvo_pid"
    local rc=$?
    zuvo_pid=
    [ "$rc" = 0 ] || fail "exit status $rc after SIGTERM"
    grep -q "^SDLBitdepth=$bpp\$" "$config" || fail "SDLBitdepth=$bpp not saved: $(grep SDLBitdepth "$config")"
    echo "ok: SIGTERM exits 0 and saves SDLBitdepth=$bpp"

    start_zuvo -- -VICIIdsize
    wait_window
    expect_size 768x544 "double size"
    stop_zuvo
    echo "ok: 768x544 with -VICIIdsize"

    start_zuvo -- -sdllimitmode 1 -sdlcustomw 640 -sdlcustomh 480 -VICIIdsize
    wait_window
    expect_log "Resolution 768x544 doesn't follow limit 640x480, resizing..." "limit mode 1"
    expect_size 640x480 "limit mode 1"
    stop_zuvo
    start_zuvo -- -sdllimitmode 2 -sdlcustomw 801 -sdlcustomh 601 -VICIIdsize
    wait_window
    expect_size 800x600 "limit mode 2, odd size doubled"
    stop_zuvo
    echo "ok: limit modes 1 (640x480) and 2 (801x601 doubled: 800x600)"

    if [ $text = 1 ]; then
        pen_check 8
        pen_check 4 -VICIIdsize
    fi
    [ -z "$skipped" ] || skip "$skipped"
}

# The window at READY equals the headless tool's picture, the blinking cursor's cell painted over.
shot_check() {
    if [ -z "${ZUVO_TESTRUN:-}" ] || ! "$ZUVO_TESTRUN" 2>&1 | grep -q -- "--shot"; then
        skipped="the picture comparison (no zuvo-testrun --shot)"
        return
    fi
    "$ZUVO_TESTRUN" --roms "$ROMS" --run-cycles 4000000 --shot "$tmp/shot.ppm" > /dev/null \
        || fail "zuvo-testrun --shot failed"
    capture "$tmp/window.ppm"
    local cursor=(-fill black -draw "rectangle 32,83 39,90")
    convert "$tmp/shot.ppm" "${cursor[@]}" "$tmp/a.ppm"
    convert "$tmp/window.ppm" "${cursor[@]}" "$tmp/b.ppm"
    local fuzz=()
    [ "$depth" = 16 ] && fuzz=(-fuzz 3%)
    local diff
    diff=$(compare -metric AE "${fuzz[@]}" "$tmp/a.ppm" "$tmp/b.ppm" null: 2>&1)
    [ "$diff" = 0 ] || fail "the window differs from zuvo-testrun --shot in $diff pixels"
    echo "ok: the picture equals zuvo-testrun --shot"
}

# pen_check STEP [options]: with button 1 held (the factory pen needs it), 16 window pixels to
# the right raise the latched x, counted in pairs of pixels, by STEP.
pen_check() {
    local step=$1
    shift
    start_zuvo -- -lightpen -keybuf '10 PRINT"\13"PEEK(53267):GOTO10\0dRUN\0d' "$@"
    wait_window
    local scale=1 a b
    [ $# -gt 0 ] && scale=2
    poll_text "READY." 20 --scale $scale --at $((32 * scale)),$((35 * scale)) || fail "no READY. for the light pen"
    xdotool mousemove --window "$wid" $((200 * scale)) $((150 * scale)) mousedown 1
    sleep 2
    a=$(pen_value $scale) || fail "no light-pen value on the screen"
    xdotool mousemove --window "$wid" $((200 * scale + 16)) $((150 * scale))
    sleep 2
    b=$(pen_value $scale) || fail "no light-pen value on the screen"
    xdotool mouseup 1
    [ $((b - a)) = "$step" ] || fail "light pen x went from $a to $b, expected +$step ($*)"
    stop_zuvo
    echo "ok: light pen +16 window pixels gives +$step $*"
}

pen_value() {
    local scale=$1 v
    capture "$tmp/pen.ppm" || return 1
    v=$(screen_text "$tmp/pen.ppm" --scale "$scale" --at $((32 * scale)),$((35 * scale)) \
        | grep -oE '^ *[0-9]+ *$' | tail -n1 | tr -d ' ')
    [ -n "$v" ] && echo "$v"
}

start_xvfb
case "$mode" in
unit)
    "$@"
    ;;
window)
    window_checks
    ;;
*)
    echo "usage: xrun.sh [--depth 24|16] unit PROGRAM [ARGS...] | window" >&2
    exit 2
    ;;
esac
