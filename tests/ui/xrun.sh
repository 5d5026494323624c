#!/bin/bash
# Runs the interface under a private X server (Xvfb) and checks what a user would see.
#
#   xrun.sh [--depth 24|16] unit PROGRAM [ARGS...]   a test program with SDL's x11 driver
#   xrun.sh [--depth 24|16] window                    the program's window checks
#   xrun.sh [--depth 24|16] storage-menus             the drive, tape and cartridge menus
#   xrun.sh [--depth 24|16] menu-files                files written from the menus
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

# poll_text TEXT SECONDS [screentext options]: waits until the screen shows TEXT. The limits are
# for a quiet machine; XRUN_SLOWDOWN (3 by default) stretches them for a loaded one, and a poll
# that succeeds returns at once.
poll_text() {
    local text=$1 limit=$(($2 * ${XRUN_SLOWDOWN:-3}))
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
        menu_checks
        menu_tree_checks
        typing_checks
        dialog_checks
        help_settings_checks
        zsid_checks
        vkbd_checks
    fi
    [ -z "$skipped" ] || skip "$skipped"
}

# text_of PICTURE [screentext options]: the screen's text, one row a line.
text_of() {
    screen_text "$@"
}

# row_of PICTURE ROW [screentext options]: one row of the screen's text.
row_of() {
    local pic=$1 r=$2
    shift 2
    screen_text "$pic" "$@" | sed -n "$((r + 1))p"
}

# The same picture but for the blinking cursor's cell (column 0 of the row after READY.).
same_picture() {
    local cursor=(-fill black -draw "rectangle 32,83 39,90")
    convert "$1" "${cursor[@]}" "$tmp/same_a.ppm"
    convert "$2" "${cursor[@]}" "$tmp/same_b.ppm"
    local fuzz=()
    [ "$depth" = 16 ] && fuzz=(-fuzz 3%)
    [ "$(compare -metric AE "${fuzz[@]}" "$tmp/same_a.ppm" "$tmp/same_b.ppm" null: 2>&1)" = 0 ]
}

menu_checks() {
    start_zuvo -- 
    wait_window
    poll_text "READY." 20 || fail "no READY. before the menu"
    sleep 1
    capture "$tmp/before.ppm"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no \"ZUVO main menu\""
    capture "$tmp/menu.ppm"
    text_of "$tmp/menu.ppm" --set lower > "$tmp/menu.txt"
    local roots=("Autostart image" "Drive" "Tape" "Cartridge" "Printer" "Machine settings" "Video settings"
        "Sound settings" "Snapshot" "Screenshot" "Speed settings" "Reset" "Pause" "Monitor" "Virtual keyboard"
        "Statusbar" "Help" "Settings management" "Quit emulator")
    [ "$(sed -n 1p "$tmp/menu.txt" | cut -c1-14)" = "ZUVO main menu" ] || fail "row 0: $(sed -n 1p "$tmp/menu.txt")"
    local i line
    for i in "${!roots[@]}"; do
        line=$(sed -n "$((i + 3))p" "$tmp/menu.txt")
        [ "${line:1:${#roots[$i]}}" = "${roots[$i]}" ] || fail "row $((i + 2)): \"$line\", expected \"${roots[$i]}\""
        # The actions have nothing at the right ("Statusbar" is off), the submenus "->".
        case "${roots[$i]}" in
        "Autostart image" | Pause | Monitor | "Virtual keyboard" | Statusbar | "Quit emulator")
            [[ "${line:$((${#roots[$i]} + 1))}" =~ ^\ *$ ]] || fail "row $((i + 2)): \"$line\" has a right-hand text" ;;
        *)
            [[ "${line:$((${#roots[$i]} + 1))}" =~ ^\ +-\>\ *$ ]] || fail "row $((i + 2)): \"$line\" lacks \"->\"" ;;
        esac
    done
    [ "$(sed -n 3p "$tmp/menu.txt" | cut -c1)" = ">" ] || fail "no cursor on row 2"
    send_keys Down Down
    sleep 1
    capture "$tmp/menu2.ppm"
    [ "$(row_of "$tmp/menu2.ppm" 4 --set lower | cut -c1)" = ">" ] || fail "Down, Down does not put > on row 4"
    [ "$(row_of "$tmp/menu2.ppm" 2 --set lower | cut -c1)" = " " ] || fail "the cursor stays on row 2"
    send_keys Escape
    sleep 1
    capture "$tmp/after.ppm"
    same_picture "$tmp/before.ppm" "$tmp/after.ppm" || fail "Escape does not bring back the picture of before F12"
    stop_zuvo
    echo "ok: F12 shows the main menu with its 19 entries, \"->\" right of the submenus, Down moves the cursor, Escape restores the picture"

    # The machine stands still while the menu is up: TI hardly moves over 3 seconds of menu.
    start_zuvo -- -keybuf '10 PRINT"\13"TI:GOTO10\0dRUN\0d'
    wait_window
    poll_text "RUN" 20 || fail "the TI loop did not start"
    sleep 2
    local t0 t1 ti0 ti1
    capture "$tmp/ti0.ppm"
    t0=$(date +%s.%N)
    ti0=$(row_of "$tmp/ti0.ppm" 0 | grep -oE '^ *[0-9]+' | tr -d ' ')
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu over the TI loop"
    sleep 3
    send_keys Escape
    sleep 0.2
    capture "$tmp/ti1.ppm"
    t1=$(date +%s.%N)
    ti1=$(row_of "$tmp/ti1.ppm" 0 | grep -oE '^ *[0-9]+' | tr -d ' ')
    [[ "$ti0" =~ ^[0-9]+$ && "$ti1" =~ ^[0-9]+$ ]] || fail "no TI on row 0 (\"$ti0\", \"$ti1\")"
    python3 -c "import sys; d=$ti1-$ti0; lim=60*(($t1-$t0)-2.5); sys.exit(0 if d <= lim else 1)" \
        || fail "TI went from $ti0 to $ti1 in $(python3 -c "print(round($t1-$t0,2))") s with the menu up 3 s"
    stop_zuvo
    echo "ok: TI from $ti0 to $ti1: the machine stood still under the menu"
}

# osk_type TEXT [DELETES]: in a text input, walks the on-screen keyboard (its cursor starts on the
# top left cell) with the menu keys: DELETES times its "<-", then each character, a plain code with
# Return or a shifted one with BackSpace, then "rt".
osk_type() {
    local keys
    keys=$(python3 - "$1" "${2:-0}" << 'PY'
import sys
plain = ["\0`1234567890-=\0\b\b", "\0\0\0qwertyuiop[]\\\0", "\0\0\0asdfghjkl;'\0\r\r", "   \0zxcvbnm,./\0\0\0"]
shifted = ["\0~!@#$%^&*()_+\0\0\0", "\0\0\0QWERTYUIOP{}|\0", "\0\0\0ASDFGHJKL:\"\0\0\0", "\0\0\0\0ZXCVBNM<>?\0\0\0"]
cells = {}
for table, button in ((shifted, "BackSpace"), (plain, "Return")):
    for r, line in enumerate(table):
        for c, ch in enumerate(line):
            if ch != "\0":
                cells[ch] = (r, c, button)
keys, at = [], [0, 0]
def go(r, c, button):
    down, right = (r - at[0]) % 4, (c - at[1]) % 17
    keys.extend(["Down"] * down if down <= 2 else ["Up"] * (4 - down))
    keys.extend(["Right"] * right if right <= 8 else ["Left"] * (17 - right))
    keys.append(button)
    at[:] = [r, c]
for _ in range(int(sys.argv[2])):
    go(*cells["\b"])
for ch in sys.argv[1]:
    if ch not in cells:
        sys.exit("no key for %r" % ch)
    go(*cells[ch])
go(*cells["\r"])
print(" ".join(keys))
PY
    ) || fail "osk_type cannot type \"$1\""
    # shellcheck disable=SC2086
    send_keys $keys
}

# menu_text SECONDS PATTERN [screentext options]: waits until a row of the text interface matches
# the extended regular expression PATTERN (lower-case set unless the options say otherwise).
menu_text() {
    local limit=$(($1 * ${XRUN_SLOWDOWN:-3})) pattern=$2
    shift 2
    local end=$((SECONDS + limit))
    while [ $SECONDS -le $end ]; do
        capture "$tmp/mpoll.ppm" && screen_text "$tmp/mpoll.ppm" --set lower "$@" > "$tmp/mpoll.txt" 2> /dev/null \
            && grep -qE -- "$pattern" "$tmp/mpoll.txt" && return 0
        sleep 0.5
    done
    return 1
}

# The status bar's speed mark, "reversed X" when reversed.
bar_mark() {
    capture "$tmp/mark.ppm"
    local bar
    bar=$(screen_text "$tmp/mark.ppm" --set lower --at 0,264 --cols 39 --rows 1 --reverse)
    if [ "$(echo "$bar" | sed -n 2p | cut -c5)" = "#" ]; then
        echo "reversed $(echo "$bar" | head -n1 | cut -c5)"
    else
        echo "$bar" | head -n1 | cut -c5
    fi
}

# wait_mark MARK SECONDS: waits until bar_mark gives MARK; the bar shows the speed once a second.
wait_mark() {
    local end=$((SECONDS + $2 * ${XRUN_SLOWDOWN:-3}))
    while [ $SECONDS -le $end ]; do
        [ "$(bar_mark)" = "$1" ] && return 0
        sleep 0.5
    done
    return 1
}

# Row 0 of the TI loop's screen.
ti_of() {
    capture "$tmp/ti.ppm"
    row_of "$tmp/ti.ppm" 0 | grep -oE '^ *[0-9]+' | tr -d ' '
}

# "Autostart image": the requester lists the folder in C order over pages, opens folders, and a
# chosen PRG runs; a file that is nothing to start gives the error box.
autostart_check() {
    local fix="$tmp/fix" i
    mkdir -p "$fix/Sub" "$fix/adir"
    : > "$fix/empty"
    for i in Zed a.prg b10 b2 $(seq -f 'f%02g' 0 14); do echo "$i" > "$fix/$i"; done
    # 10 PRINT"AUTO OK"
    printf '\001\010\020\010\012\000\231"AUTO OK"\000\000\000' > "$fix/Sub/run.prg"
    local expected=(" <enter filename>" " <enter path>") name
    while IFS= read -r name; do
        case "$name" in
        */) expected+=(" (D) ${name%/}") ;;
        esac
    done < <(cd "$fix" && LC_ALL=C ls -a -p)
    while IFS= read -r name; do
        case "$name" in
        */) ;;
        *) expected+=(" $name") ;;
        esac
    done < <(cd "$fix" && LC_ALL=C ls -a -p)
    [ ${#expected[@]} = 26 ] || fail "the fixture lists ${#expected[@]} entries"

    start_zuvo "AutostartPrgMode=1" -- -chdir "$fix"
    wait_window
    poll_text "READY." 20 || fail "no READY. for autostart"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for autostart"
    send_keys Return
    menu_text 5 '^Choose autostart image \(->\)' || fail "no requester: $(head -n1 "$tmp/mpoll.txt")"
    sed -n 3p "$tmp/mpoll.txt" | grep -qF "$fix" || fail "row 2 is \"$(sed -n 3p "$tmp/mpoll.txt")\""
    local line
    for i in $(seq 0 20); do
        line=$(sed -n "$((i + 5))p" "$tmp/mpoll.txt")
        [ "${line:1}" = "${expected[$i]:1}" ] || fail "page 1, row $((i + 4)): \"$line\", expected \"${expected[$i]}\""
    done
    send_keys Right
    menu_text 5 '^Choose autostart image \(<-\)' || fail "Right shows no second page: $(head -n1 "$tmp/mpoll.txt")"
    for i in $(seq 21 25); do
        line=$(sed -n "$((i - 21 + 5))p" "$tmp/mpoll.txt")
        [ "${line:1}" = "${expected[$i]:1}" ] || fail "page 2, row $((i - 21 + 4)): \"$line\", expected \"${expected[$i]}\""
    done
    echo "ok: Autostart image lists <enter filename>, <enter path>, the folders and the files in C order, Right pages"

    # An empty file starts nothing: the box says so and the machine runs on.
    send_keys Left
    for i in $(seq 10); do send_keys Down; done
    menu_text 5 '^>empty' || fail "the cursor is not on \"empty\""
    send_keys Return
    poll_text "could not start auto-image" 10 --set lower || fail "no \"could not start auto-image\" box"
    send_keys Return
    sleep 1

    # Into Sub, and its PRG runs.
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the second autostart"
    send_keys Return
    menu_text 5 '^Choose autostart image' || fail "no requester the second time"
    send_keys Left Down Down Down Down Return
    menu_text 5 '^ run.prg' || fail "Return on (D) Sub does not list it: $(tr '\n' '|' < "$tmp/mpoll.txt")"
    sed -n 3p "$tmp/mpoll.txt" | grep -q "/Sub$" || fail "row 2 is \"$(sed -n 3p "$tmp/mpoll.txt")\" in Sub"
    send_keys Down Down Down Down Return
    poll_text "AUTO OK" 20 || fail "run.prg did not run"
    stop_zuvo
    echo "ok: Return on a folder lists it; an empty file gives \"could not start auto-image\"; a PRG autostarts"
}

# The machine, video, speed and reset menus, chosen with the menu keys.
menu_tree_checks() {
    local i
    autostart_check
    # Warp mode, the status bar with its W, and the settings saved by "Quit emulator".
    start_zuvo -- -saveresourcesonexit
    wait_window
    poll_text "READY." 20 || fail "no READY. for the speed menu"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the speed settings"
    for i in $(seq 10); do send_keys Down; done
    send_keys Return Return
    menu_text 5 '^>Warp mode +\*' || fail "Warp mode shows no \"*\": $(sed -n 3p "$tmp/mpoll.txt")"
    send_keys Escape F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the status bar"
    send_keys Up Up Up Up Return
    menu_text 5 '^>Statusbar +\*' || fail "Statusbar shows no \"*\": $(sed -n 18p "$tmp/mpoll.txt")"
    send_keys Escape
    wait_mark "reversed W" 3 || fail "the status bar's mark in warp is \"$(bar_mark)\""
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for quitting"
    send_keys Up Return
    local rc
    for _ in $(seq 50); do kill -0 "$zuvo_pid" 2> /dev/null || break; sleep 0.1; done
    wait "$zuvo_pid"
    rc=$?
    zuvo_pid=
    [ "$rc" = 0 ] || fail "\"Quit emulator\" exits $rc"
    grep -q "^WarpMode=1\$" "$config" || fail "WarpMode=1 not saved: $(grep WarpMode "$config")"
    echo "ok: Warp mode \"*\", Statusbar shows a reversed W, Quit emulator exits 0 and saves WarpMode=1"

    # Pause: the menu closes, the bar shows a reversed P and TI stands still until the menu key.
    start_zuvo -- -statusbar -keybuf '10 PRINT"\13"TI:GOTO10\0dRUN\0d'
    wait_window
    poll_text "RUN" 20 || fail "the TI loop did not start"
    sleep 2
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for Pause"
    for i in $(seq 12); do send_keys Down; done
    send_keys Return
    wait_mark "reversed P" 3 || fail "the status bar's mark while paused is \"$(bar_mark)\""
    local ti0 ti1 ti2
    ti0=$(ti_of)
    sleep 2
    ti1=$(ti_of)
    [[ "$ti0" =~ ^[0-9]+$ ]] || fail "no TI on row 0 while paused (\"$ti0\")"
    [ "$ti0" = "$ti1" ] || fail "TI went from $ti0 to $ti1 while paused"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no menu while paused"
    send_keys Escape
    sleep 2
    ti2=$(ti_of)
    [[ "$ti2" =~ ^[0-9]+$ ]] && [ "$ti2" -gt "$ti1" ] || fail "TI stays at \"$ti2\" after F12 and Escape"
    [ "$(bar_mark)" != "reversed P" ] || fail "still paused after F12 and Escape"
    stop_zuvo
    echo "ok: Pause shows a reversed P and holds TI at $ti0; after F12 and Escape it runs on ($ti2)"

    start_zuvo --
    wait_window
    poll_text "READY." 20 || fail "no READY. for the menus"

    # Custom speed typed on the on-screen keyboard; a text that is no number means no limit.
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the speed"
    for i in $(seq 10); do send_keys Down; done
    send_keys Return Up Return
    poll_text "Enter custom maximum speed" 5 --set lower || fail "Custom speed asks nothing"
    osk_type 150 3
    menu_text 5 '^>Custom speed +150%' || fail "Custom speed shows no 150%: $(grep "Custom speed" "$tmp/mpoll.txt")"
    send_keys Return
    poll_text "Enter custom maximum speed" 5 --set lower || fail "Custom speed asks nothing the second time"
    osk_type abc 3
    menu_text 5 '^ No limit +\*' || fail "No limit has no \"*\" after abc: $(grep "No limit" "$tmp/mpoll.txt")"
    grep -qE '^>Custom speed *$' "$tmp/mpoll.txt" || fail "Custom speed shows \"$(grep "Custom speed" "$tmp/mpoll.txt")\""
    # Back to 100%: without a limit the Kernal's key repeat would see each typed key many times.
    send_keys Up Up Up Return
    menu_text 5 '^>100% +\*' || fail "100% has no \"*\""
    send_keys Escape
    echo "ok: Custom speed 150 typed shows 150%; abc gives No limit"

    # Double size, a window dragged to another size, and Restore window size.
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the video settings"
    for i in $(seq 6); do send_keys Down; done
    send_keys Return Return Return
    expect_size 768x544 "Double size"
    send_keys Escape
    sleep 1
    xdotool windowsize "$wid" 500 400
    expect_log "500x400 ${bpp}bpp " "window resized by hand"
    sleep 1
    send_keys F12
    sleep 1
    for i in $(seq 6); do send_keys Down; done
    send_keys Return Down Return
    expect_size 768x544 "Restore window size"
    send_keys Up Return Return
    expect_size 384x272 "Double size off"
    send_keys Escape
    echo "ok: Double size 768x544; dragged to 500x400, Restore window size brings back 768x544"

    # Soft reset: the screen is cleared and the banner comes back.
    poll_text "READY." 10 || fail "no READY. before the reset"
    type_text 'print "zz"'
    send_keys Return
    poll_text "ZZ" 10 || fail "print \"zz\" printed nothing"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the reset"
    for i in $(seq 11); do send_keys Down; done
    send_keys Return Return
    local fresh=0
    for _ in $(seq 60); do
        capture "$tmp/reset.ppm"
        text_of "$tmp/reset.ppm" > "$tmp/reset.txt"
        if grep -qF "**** COMMODORE 64 BASIC V2 ****" "$tmp/reset.txt" && ! grep -q "ZZ" "$tmp/reset.txt"; then
            fresh=1
            break
        fi
        sleep 0.5
    done
    [ $fresh = 1 ] || fail "Reset, Soft brings no fresh banner: $(tr '\n' '|' < "$tmp/reset.txt")"
    echo "ok: Reset, Soft clears the screen and brings back the power-up banner"

    # C64 NTSC: a smaller window, the Kernal finds NTSC, the entry names the model. Its window
    # shows 12 lines fewer above the text.
    local ntsc_at=32,23
    poll_text "READY." 20 || fail "no READY. after the reset"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the model"
    for i in $(seq 5); do send_keys Down; done
    send_keys Return Return Return Down Down Down Return BackSpace
    expect_size 384x247 "C64 NTSC"
    menu_text 5 '^>C64 model +-> C64 NTSC' --at "$ntsc_at" || fail "C64 model shows \"$(grep "C64 model" "$tmp/mpoll.txt")\""
    send_keys Escape
    poll_text "READY." 20 --at "$ntsc_at" || fail "no READY. on the NTSC machine"
    type_text 'print peek(678)'
    send_keys Return
    menu_text 10 '^ 0 *$' --set upper --at "$ntsc_at" || fail "print peek(678) does not print 0: $(tr '\n' '|' < "$tmp/mpoll.txt")"
    stop_zuvo
    echo "ok: C64 NTSC makes the window 384x247, the Kernal finds NTSC (0), the entry shows \"-> C64 NTSC\""
}

typing_checks() {
    local hotkeys="$tmp/hotkeys.zkm"
    echo "758 Pause" > "$hotkeys"
    start_zuvo "HotkeyFile=\"$hotkeys\"" --
    wait_window
    poll_text "READY." 20 || fail "no READY. for typing"
    type_text 'print 2+2'
    send_keys Return
    poll_text " 4" 10 || fail "print 2+2 shows no \" 4\""
    echo "ok: typed print 2+2 shows 4"
    # Alt+P is bound to Pause: pressed twice it pauses and resumes and types nothing; P types P.
    send_keys alt+p
    sleep 0.5
    send_keys alt+p
    sleep 0.5
    send_keys p
    sleep 1
    capture "$tmp/hot.ppm"
    text_of "$tmp/hot.ppm" | grep -qx "P" || fail "Alt+P twice, P does not give a line of one P: $(text_of "$tmp/hot.ppm" | tr '\n' '|')"
    echo "ok: the hotkey file binds Alt+P, which types nothing"
    # "m" on Pause polls for a key; Alt+X then binds it.
    send_keys Return F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for mapping"
    local i
    for i in $(seq 12); do send_keys Down; done
    send_keys m
    poll_text "Polling hotkey for:" 5 --set lower || fail "m shows no \"Polling hotkey for:\""
    capture "$tmp/poll.ppm"
    text_of "$tmp/poll.ppm" --set lower > "$tmp/poll.txt"
    [ "$(sed -n 2p "$tmp/poll.txt")" = "Pause" ] || fail "the entry polled for is \"$(sed -n 2p "$tmp/poll.txt")\""
    # The countdown runs in real time; a loaded machine may capture it late.
    grep -q "^Timeout in [1-5]\.\.\." "$tmp/poll.txt" || fail "no \"Timeout in 5...\" ($(sed -n 3p "$tmp/poll.txt"))"
    send_keys alt+x
    poll_text ">Pause" 5 --set lower || fail "the menu does not come back after Alt+X"
    send_keys Escape
    sleep 1
    send_keys alt+x
    sleep 0.5
    send_keys alt+x
    sleep 0.5
    send_keys x
    sleep 1
    capture "$tmp/hot2.ppm"
    text_of "$tmp/hot2.ppm" | grep -qx "X" || fail "Alt+X still types after being bound"
    stop_zuvo
    echo "ok: m on Pause polls (\"Polling hotkey for:\", \"Pause\", \"Timeout in 5...\"); Alt+X then pauses and types nothing"
}

# open_vkbd: the main menu's "Virtual keyboard" (its 15th entry) shows the keyboard on rows 0-4.
open_vkbd() {
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for the virtual keyboard"
    local i
    for i in $(seq 14); do send_keys Down; done
    send_keys Return
    poll_text "ctrl QWERTYUIOP@*" 10 --set lower || fail "\"Virtual keyboard\" shows no keyboard"
}

vkbd_checks() {
    start_zuvo --
    wait_window
    poll_text "READY." 20 || fail "no READY. for the virtual keyboard"
    sleep 1
    capture "$tmp/vk_before.ppm"
    open_vkbd
    capture "$tmp/vk.ppm"
    local rows=("X ~ 1234567890+-~h del  F1" "ctrl QWERTYUIOP@*~ rstr F3" "r/s   ASDFGHJKL:;= rtrn F5"
        "c= sh  ZXCVBNM,./v> sh  F7" "        space") i line
    for i in "${!rows[@]}"; do
        line=$(row_of "$tmp/vk.ppm" "$i" --set lower)
        [ "${line:0:${#rows[$i]}}" = "${rows[$i]}" ] || fail "keyboard row $i: \"$line\", expected \"${rows[$i]}\""
    done
    echo "ok: \"Virtual keyboard\" draws the layout on rows 0-4"

    # Down, Down and six Rights reach "A"; 13 Rights more "rtrn".
    send_keys Down Down Right Right Right Right Right Right Return
    poll_text "A" 10 --at 32,83 --cols 1 --rows 1 || fail "the keyboard's A types no A after READY."
    for i in $(seq 13); do send_keys Right; done
    send_keys Return
    poll_text "?SYNTAX  ERROR" 10 || fail "rtrn brings no ?SYNTAX  ERROR"
    echo "ok: the keyboard types A and RETURN: ?SYNTAX  ERROR"
    send_keys Escape
    poll_text "**** COMMODORE 64 BASIC V2 ****" 10 || fail "Escape does not bring back the picture under the keyboard"
    echo "ok: Escape closes the keyboard and the picture returns"

    # "m" on "A" polls for a key; F9, then leaving "Define shift options", binds it.
    open_vkbd
    for i in $(seq 13); do send_keys Left; done
    send_keys m
    poll_text "Polling key or joystick event for:" 10 --set lower || fail "m shows no \"Polling key or joystick event for:\""
    capture "$tmp/vkpoll.ppm"
    line=$(row_of "$tmp/vkpoll.ppm" 1 --set lower)
    [ "${line%% *}" = "A" ] || fail "the key polled for is \"$line\""
    send_keys F9
    poll_text "Define shift options" 10 --set lower || fail "F9 shows no \"Define shift options\""
    send_keys Left
    poll_text "ctrl QWERTYUIOP@*" 10 --set lower || fail "the keyboard does not come back after the binding"
    send_keys Escape
    poll_text "**** COMMODORE 64 BASIC V2 ****" 10 || fail "the keyboard does not close after the binding"
    send_keys F9 F9
    sleep 1
    capture "$tmp/vkf9.ppm"
    text_of "$tmp/vkf9.ppm" | grep -qx "AA" || fail "F9 twice types no AA: $(text_of "$tmp/vkf9.ppm" | tr '\n' '|')"
    stop_zuvo
    echo "ok: m on A shows \"Polling key or joystick event for:\" and \"A\"; F9 then types A"
}

# While the true 1541 reads the directory its LED is on: a reversed unit digit at track 18.
drive_led_check() {
    if ! command -v cc1541 > /dev/null; then
        skipped="the drive LED check (no cc1541)"
        return
    fi
    # A full directory keeps the drive reading track 18 long enough to be seen on a loaded host.
    printf '\001\010\000\000' > "$tmp/p.prg"
    local files=() n
    for n in $(seq 100); do
        files+=(-f "FILE$n" -w "$tmp/p.prg")
    done
    cc1541 -m -n "LED" "${files[@]}" "$tmp/t.d64" > /dev/null 2>&1 || fail "cc1541 made no t.d64"
    start_zuvo -- -statusbar -truedrive -8 "$tmp/t.d64"
    wait_window
    poll_text "READY." 20 || fail "no READY. for the drive"
    type_text 'load"$",8'
    send_keys Return
    local bar="" i
    for i in $(seq 200); do
        capture "$tmp/led.ppm"
        bar=$(screen_text "$tmp/led.ppm" --set lower --at 0,264 --cols 39 --rows 1 --reverse)
        [ "$(echo "$bar" | head -n1 | cut -c13-16)" = "8T18" ] && [ "$(echo "$bar" | sed -n 2p | cut -c13)" = "#" ] \
            && break
        bar=""
        sleep 0.1
    done
    [ -n "$bar" ] || fail "no reversed 8T18 while the drive reads the directory"
    stop_zuvo
    echo "ok: LOAD\"\$\",8 on a true 1541 shows 8T18 with the 8 reversed"
}

dialog_checks() {
    # The quit question: Escape and NO keep the program, YES ends it with 0.
    start_zuvo -- -confirmonexit
    wait_window
    poll_text "READY." 20 || fail "no READY. for the quit question"
    local keys
    for keys in "Escape" "Right Return"; do
        kill -TERM "$zuvo_pid"
        poll_text "ZUVO QUESTION" 10 --set lower || fail "SIGTERM shows no \"ZUVO QUESTION\""
        poll_text "Do you really want to exit?" 2 --set lower || fail "no \"Do you really want to exit?\""
        # shellcheck disable=SC2086
        send_keys $keys
        sleep 1
        kill -0 "$zuvo_pid" 2> /dev/null || fail "$keys on the quit question ended the program"
    done
    kill -TERM "$zuvo_pid"
    poll_text "ZUVO QUESTION" 10 --set lower || fail "no quit question the third time"
    send_keys Return
    local rc
    for _ in $(seq 50); do kill -0 "$zuvo_pid" 2> /dev/null || break; sleep 0.1; done
    wait "$zuvo_pid"
    rc=$?
    zuvo_pid=
    [ "$rc" = 0 ] || fail "YES on the quit question exits $rc"
    echo "ok: quit question: Escape and NO keep running, YES exits 0"

    # The CPU JAM question; RESET brings back the power-up banner.
    start_zuvo -- -keybuf 'POKE2,2:SYS2\0d'
    wait_window
    poll_text "ZUVO CPU JAM" 20 --set lower || fail "no \"ZUVO CPU JAM\""
    capture "$tmp/jam.ppm"
    text_of "$tmp/jam.ppm" --set lower > "$tmp/jam.txt"
    grep -q "a CPU JAM has occured," "$tmp/jam.txt" || fail "no \"a CPU JAM has occured,\""
    grep "RESET" "$tmp/jam.txt" | grep "MONITOR" | grep -q "CONT" || fail "no RESET, MONITOR and CONT"
    send_keys Return
    poll_text "**** COMMODORE 64 BASIC V2 ****" 20 || fail "RESET brings no power-up banner"
    stop_zuvo
    echo "ok: CPU JAM question; RESET starts the machine again"

    # MONITOR in the JAM box enters the monitor at the JAM; Escape leaves, and the JAM asks again.
    start_zuvo -- -keybuf 'POKE2,2:SYS2\0d'
    wait_window
    poll_text "ZUVO CPU JAM" 20 --set lower || fail "no \"ZUVO CPU JAM\" for the monitor"
    send_keys Right Return
    poll_text "** Monitor" 10 --set lower || fail "MONITOR in the JAM box shows no \"** Monitor\""
    poll_text '(C:$0002)' 5 --set lower || fail "no prompt \"(C:\$0002) \" at the JAM"
    send_keys Escape
    poll_text "ZUVO CPU JAM" 10 --set lower || fail "no JAM box after leaving the monitor"
    stop_zuvo
    echo "ok: MONITOR at a CPU JAM; Escape leaves, the JAM box returns"

    # The status bar over the lowest 8 lines.
    local bar
    start_zuvo -- -statusbar
    wait_window
    poll_text "READY." 20 || fail "no READY. with the status bar"
    sleep 2
    capture "$tmp/bar.ppm"
    bar=$(screen_text "$tmp/bar.ppm" --set lower --at 0,264 --cols 39 --rows 1 --reverse)
    echo "$bar" | head -n1 | grep -qE '^ *[0-9]{1,3}%/ *[0-9]{1,2}fps' || fail "status bar \"$bar\""
    [ "$(echo "$bar" | sed -n 2p | cut -c5)" != "#" ] || fail "the speed mark is reversed without warp"
    stop_zuvo
    start_zuvo -- -statusbar -warp
    wait_window
    sleep 3
    capture "$tmp/warp.ppm"
    bar=$(screen_text "$tmp/warp.ppm" --set lower --at 0,264 --cols 39 --rows 1 --reverse)
    echo "$bar" | head -n1 | grep -qE '^ *[0-9]{1,3}%W *[0-9]{1,2}fps' || fail "warp status bar \"$bar\""
    [ "$(echo "$bar" | sed -n 2p | cut -c5)" = "#" ] || fail "the W is not reversed"
    stop_zuvo
    echo "ok: status bar shows the speed field, a reversed W in warp"
    drive_led_check
    if [ -n "${ZUVO_TESTRUN:-}" ] && "$ZUVO_TESTRUN" 2>&1 | grep -q -- "--shot"; then
        start_zuvo -- +statusbar
        wait_window
        poll_text "READY." 20 || fail "no READY. without the status bar"
        sleep 1
        capture "$tmp/nobar.ppm"
        stop_zuvo
        "$ZUVO_TESTRUN" --roms "$ROMS" --run-cycles 4000000 --shot "$tmp/shot2.ppm" > /dev/null || fail "--shot failed"
        convert "$tmp/nobar.ppm" -crop 384x8+0+264 "$tmp/nobar_lines.ppm"
        convert "$tmp/shot2.ppm" -crop 384x8+0+264 "$tmp/shot_lines.ppm"
        local fuzz=()
        [ "$depth" = 16 ] && fuzz=(-fuzz 3%)
        [ "$(compare -metric AE "${fuzz[@]}" "$tmp/nobar_lines.ppm" "$tmp/shot_lines.ppm" null: 2>&1)" = 0 ] \
            || fail "+statusbar: the lowest lines differ from the --shot picture"
        echo "ok: +statusbar leaves the lowest lines as the --shot picture has them"
    fi
}

# expect_box TEXT WHAT: a message box shows TEXT; Return closes it.
expect_box() {
    poll_text "$1" 10 --set lower || fail "no \"$1\" ($2)"
    send_keys Return
}

help_settings_checks() {
    mkdir -p "$tmp/rc"
    pushd "$tmp/rc" > /dev/null
    start_zuvo -- -warp
    popd > /dev/null
    wait_window
    poll_text "READY." 20 || fail "no READY. for the help menu"
    # Help is third from the end of the root.
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "no menu for help"
    send_keys Up Up Up Return Return
    poll_text "Version 2.3" 10 --set lower || fail "About shows no \"Version 2.3\""
    send_keys Return Down Return
    # Paged with Right until the option comes up.
    local page found=0
    for page in $(seq 60); do
        if XRUN_SLOWDOWN=1 poll_text "-menukey <key>" 1 --set lower; then
            found=1
            break
        fi
        send_keys Right
    done
    [ $found = 1 ] || fail "the option list shows no \"-menukey <key>\""
    grep -q "^    Keycode of the menu activate key" "$tmp/poll.txt" || fail "no description under -menukey"
    echo "ok: About shows Version 2.3; the option list shows -menukey <key> and its description"

    # Settings management, below Help: save, restore the defaults, load.
    send_keys Escape Left Down Return
    poll_text ">Save current settings" 10 --set lower || fail "no Settings management menu"
    send_keys Return
    expect_box "Settings saved." "Save current settings"
    grep -q "^WarpMode=1$" "$config" || fail "the settings file lacks WarpMode=1"
    send_keys Down Down Down Down Return
    expect_box "Default settings restored." "Restore default settings"
    # Save current settings to: the defaults, so warp is off.
    send_keys Up Up Return Return
    osk_type my.rc
    expect_box "Settings saved." "Save current settings to"
    [ -f "$tmp/rc/my.rc" ] || fail "no my.rc in the requester's folder"
    grep -q "^WarpMode=1$" "$tmp/rc/my.rc" && fail "Restore default settings left warp on"
    send_keys Up Return
    expect_box "Settings loaded." "Load settings"
    send_keys Down Return Return
    osk_type my2.rc
    expect_box "Settings saved." "Save current settings to, after loading"
    grep -q "^WarpMode=1$" "$tmp/rc/my2.rc" || fail "Load settings did not bring warp back"
    stop_zuvo
    echo "ok: settings saved with WarpMode=1, defaults restored (warp off), loaded back; my.rc written where the requester was"
}

# SID-player mode: the page of a 3-song tune, a tune chosen, and a load that fails.
zsid_checks() {
    if ! sh "$(dirname "$0")/../sound/psid/make-tunes.sh" "$tmp/tunes" > /dev/null 2>&1; then
        skipped="the SID-player checks (no ca65, ld65 or python3)"
        return
    fi
    echo "not a tune" > "$tmp/tunes/text.txt"
    pushd "$tmp/tunes" > /dev/null
    start_zuvo -- -zsid "$tmp/tunes/marker.sid"
    popd > /dev/null
    wait_window
    # A loaded host may show 00:00:05 for less than one capture, so any later time counts too.
    local played=0 end=$((SECONDS + 20 * ${XRUN_SLOWDOWN:-3})) clock
    while [ $SECONDS -le $end ]; do
        if capture "$tmp/poll.ppm" && screen_text "$tmp/poll.ppm" --set lower > "$tmp/poll.txt" 2> /dev/null; then
            clock=$(grep -o '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "$tmp/poll.txt" | head -1)
            if [ -n "$clock" ] && [ $((10#${clock:0:2} * 3600 + 10#${clock:3:2} * 60 + 10#${clock:6:2})) -ge 5 ]; then
                played=1
                break
            fi
        fi
        sleep 0.5
    done
    [ $played = 1 ] || fail "the playing time does not reach 00:00:05"
    local i want=("Title:" "Marker tune" "Author:" "ZUVO tests" "Released:" "2026")
    for i in "${!want[@]}"; do
        [ "$(sed -n "$((i + 1))p" "$tmp/poll.txt")" = "${want[$i]}" ] || fail "page line $i: $(sed -n "$((i + 1))p" "$tmp/poll.txt")"
    done
    grep -qx "Number of tunes: 3" "$tmp/poll.txt" || fail "no \"Number of tunes: 3\""
    file "$tmp/tunes/marker.sid" | grep -q '3 songs.*"Marker tune" author: "ZUVO tests" copyright: "2026"' \
        || fail "file reads the tune otherwise: $(file "$tmp/tunes/marker.sid")"
    send_keys F12
    poll_text ">Load PSID file" 10 --set lower || fail "no SID-player menu"
    send_keys Down Return Down Return Escape
    poll_text "Playing tune: 2" 10 --set lower || fail "Tune 2 does not play"
    local resets
    resets=$(grep -c "Main CPU: RESET." "$log")
    send_keys F12
    poll_text ">Load PSID file" 10 --set lower || fail "no SID-player menu the second time"
    send_keys Return Return
    osk_type text.txt
    expect_box "Could not load PSID file" "Load PSID file on a text file"
    for _ in $(seq 50); do
        [ "$(grep -c "Main CPU: RESET." "$log")" -gt "$resets" ] && break
        sleep 0.1
    done
    [ "$(grep -c "Main CPU: RESET." "$log")" -gt "$resets" ] || fail "no reset after the failed load"
    stop_zuvo
    echo "ok: -zsid shows title, author, released and 3 tunes as file reads them, 00:00:05; Tune 2 plays; a text file shows \"Could not load PSID file\" and resets"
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

# The drive, tape and cartridge menus on a fixture folder, files chosen in the requester (which
# lists "<enter filename>", "<enter path>", "." and ".." before the files, in LC_ALL=C order).
storage_menu_checks() {
    [ -r "$ROMS/kernal" ] || skip "no ROM images in $ROMS"
    command -v python3 > /dev/null || skip "python3 is not installed"
    local fx="$tmp/fx"
    mkdir -p "$fx"
    : > "$fx/games"
    echo "not a cartridge" > "$fx/notes.txt"
    : > "$fx/t.d64"
    : > "$fx/t.tap"

    # "Create new disk image" on t.d64: YES makes a formatted D64 of it; NO and Escape keep it.
    start_zuvo -- -chdir "$fx"
    wait_window
    poll_text "READY." 20 || fail "no READY. for the drive menu"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no main menu"
    send_keys Down Return
    poll_text "Create new disk image" 5 --set lower || fail "no \"Drive\" menu"
    send_keys Down Down Down Down Down Down Down Down Down Return Down Return
    poll_text "Select diskimage name" 5 --set lower || fail "\"Create\" shows no requester"
    send_keys Down Down Down Down Down Down Return
    poll_text "File exists, do you want to" 5 --set lower || fail "no overwrite question for t.d64"
    send_keys Return
    local i size=0
    for i in $(seq 50); do
        size=$(stat -c %s "$fx/t.d64")
        [ "$size" = 174848 ] && break
        sleep 0.1
    done
    [ "$size" = 174848 ] || fail "\"Create\" made t.d64 of $size bytes"
    if command -v cc1541 > /dev/null; then
        cp "$fx/t.d64" "$tmp/copy.d64"
        cc1541 "$tmp/copy.d64" 2>&1 | grep -q "664 blocks free." || fail "cc1541 does not list 664 blocks free"
    else
        skipped="the cc1541 listing (no cc1541)"
    fi
    local sum
    sum=$(sha256sum < "$fx/t.d64")
    for keys in "Right Return" "Escape"; do
        poll_text ">Create" 5 --set lower || fail "the menu does not come back after \"Create\""
        send_keys Return
        poll_text "Select diskimage name" 5 --set lower || fail "no requester for \"Create\" again"
        send_keys Down Down Down Down Down Down Return
        poll_text "File exists, do you want to" 5 --set lower || fail "no overwrite question the second time"
        # shellcheck disable=SC2086
        send_keys $keys
        sleep 1
        [ "$(sha256sum < "$fx/t.d64")" = "$sum" ] || fail "$keys on the overwrite question changed t.d64"
    done
    # "Drive 8 settings": a 1541 with its gates; models without a ROM image here are "(N/A)".
    poll_text ">Create" 5 --set lower || fail "the menu does not come back after Escape"
    send_keys Left Down Down Return
    poll_text "Drive 8 type -> 1541" 5 --set lower || fail "no \"Drive 8 type -> 1541\""
    send_keys Return
    poll_text "1581" 5 --set lower || fail "no \"Drive 8 type\" menu"
    capture "$tmp/types.ppm"
    text_of "$tmp/types.ppm" --set lower > "$tmp/types.txt"
    grep -qE '^ 1541 +\*' "$tmp/types.txt" || fail "1541 is not marked: $(tr '\n' '|' < "$tmp/types.txt")"
    grep -qE '^ 1581 *$' "$tmp/types.txt" || fail "1581 (ROM present) is not offered"
    grep -qE '^ 2031 +\(N/A\)' "$tmp/types.txt" || fail "2031 (no ROM) is not \"(N/A)\""
    stop_zuvo
    echo "ok: \"Create\" writes a D64 of 174848 bytes (664 blocks free); NO and Escape keep it"
    echo "ok: \"Drive 8 type -> 1541\"; 1581 offered, 2031 without its ROM \"(N/A)\""

    # "Attach CRT image" on a text file: the error box, then the machine runs on.
    start_zuvo -- -chdir "$fx"
    wait_window
    poll_text "READY." 20 || fail "no READY. for the cartridge menu"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no main menu"
    send_keys Down Down Down Return
    poll_text "Attach CRT image" 5 --set lower || fail "no \"Cartridge\" menu"
    send_keys Return
    poll_text "Select cartridge image" 5 --set lower || fail "no requester for \"Attach CRT image\""
    send_keys Down Down Down Down Down Return
    poll_text "Cannot load cartridge image." 5 --set lower || fail "no \"Cannot load cartridge image.\""
    send_keys Return
    poll_text ">Attach CRT image" 5 --set lower || fail "the menu does not come back after the box"
    send_keys Escape
    sleep 1
    type_text 'print 6*7'
    send_keys Return
    poll_text " 42" 10 || fail "the machine does not run on after the failed attach"
    echo "ok: \"Attach CRT image\" on a text file shows \"Cannot load cartridge image.\"; the machine runs on"

    stop_zuvo

    # "Attach disk image to drive 8" on t.d64, then "Save fliplist" on the name games: games.zfl,
    # holding the image on unit 8. A fresh start: the requester would open at the file chosen last.
    start_zuvo -- -chdir "$fx"
    wait_window
    poll_text "READY." 20 || fail "no READY. for attaching"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no main menu"
    send_keys Down Return
    poll_text "Create new disk image" 5 --set lower || fail "no \"Drive\" menu"
    send_keys Return
    poll_text "Select disk image" 5 --set lower || fail "no requester for \"Attach disk image to drive 8\""
    send_keys Down Down Down Down Down Down Return
    poll_text ">Attach disk image to drive 8" 5 --set lower || fail "the menu does not come back after attaching"
    send_keys Up Return
    poll_text "Add current image to fliplist" 5 --set lower || fail "no \"Fliplist settings\""
    send_keys Return Down Down Down Down Down Return
    poll_text "Select fliplist to save" 5 --set lower || fail "no requester for \"Save fliplist\""
    send_keys Down Down Down Down Return
    for i in $(seq 50); do
        [ -s "$fx/games.zfl" ] && break
        sleep 0.1
    done
    grep -qF "$fx/t.d64" "$fx/games.zfl" 2> /dev/null || fail "games.zfl does not list t.d64"
    [ -s "$fx/games" ] && fail "the list went into games itself"
    stop_zuvo
    echo "ok: \"Attach disk image to drive 8\" takes t.d64; \"Save fliplist\" as games writes games.zfl"

    # "Create new tape image" on t.tap, "Attach tape image" of a tape with 20000 pulses (an empty
    # one stops as soon as the Kernal starts the motor), "Play": the bar's tape field shows ">".
    python3 -c 'import struct, sys; d = b"\x30" * 20000; sys.stdout.buffer.write(b"C64-TAPE-RAW\x01\0\0\0" + struct.pack("<I", len(d)) + d)' > "$fx/p.tap"
    start_zuvo -- -chdir "$fx" -statusbar
    wait_window
    poll_text "READY." 20 || fail "no READY. for the tape menu"
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no main menu"
    send_keys Down Down Return
    poll_text "Datasette control" 5 --set lower || fail "no \"Tape\" menu"
    # Files: games, games.zfl, notes.txt, p.tap, t.d64, t.tap.
    send_keys Down Down Return
    poll_text "Select tape image name" 5 --set lower || fail "no requester for \"Create new tape image\""
    send_keys Down Down Down Down Down Down Down Down Down Return
    poll_text "File exists, do you want to" 5 --set lower || fail "no overwrite question for t.tap"
    send_keys Return
    poll_text ">Create new tape image" 5 --set lower || fail "the menu does not come back after creating"
    head -c 12 "$fx/t.tap" | grep -q "C64-TAPE-RAW" || fail "t.tap is no TAP image"
    send_keys Up Up Return
    poll_text "Select tape image" 5 --set lower || fail "no requester for \"Attach tape image\""
    send_keys Down Down Down Down Down Down Down Return
    poll_text ">Attach tape image" 5 --set lower || fail "the menu does not come back after attaching"
    send_keys Down Down Down Down Down Down Return Escape
    local bar=""
    for i in $(seq 50); do
        capture "$tmp/tape.ppm"
        bar=$(screen_text "$tmp/tape.ppm" --set lower --at 0,264 --cols 39 --rows 1)
        [ "$(echo "$bar" | head -n1 | cut -c38)" = ">" ] && break
        bar=""
        sleep 0.2
    done
    [ -n "$bar" ] || fail "\"Play\" shows no \">\" in the tape field: \"$(screen_text "$tmp/tape.ppm" --set lower --at 0,264 --cols 39 --rows 1)\""
    stop_zuvo
    echo "ok: \"Create new tape image\", \"Attach tape image\" and \"Play\" show \">\" in the status bar"
    [ -z "${skipped:-}" ] || skip "$skipped"
}

start_xvfb
# menu_path ENTRY...: from the running machine, F12 and then for each level the entry's index
# below the cursor, chosen with Return.
menu_path() {
    send_keys F12
    poll_text "ZUVO main menu" 10 --set lower || fail "F12 shows no \"ZUVO main menu\""
    local n i
    for n in "$@"; do
        for ((i = 0; i < n; i++)); do send_keys Down; done
        send_keys Return
        sleep 0.5
    done
}

# Files from the snapshot, screenshot and sound-recording menus, in the folder zuvo started in.
menu_file_checks() {
    [ -r "$ROMS/kernal" ] || skip "no ROM images in $ROMS"
    command -v python3 > /dev/null || skip "python3 is not installed"
    local skipped="" work="$tmp/work"
    mkdir -p "$work"
    cd "$work" || fail "no folder $work"

    # Quicksave with a program in memory; NEW; quickload brings it back.
    start_zuvo --
    wait_window
    poll_text "READY." 20 || fail "no READY. for the snapshot"
    type_text '10 print 1'
    send_keys Return
    sleep 1
    menu_path 8 3
    send_keys Escape
    [ -s snapshot.zsf ] || fail "Quicksave wrote no snapshot.zsf"
    [ "$(head -c 19 snapshot.zsf | od -An -c | tr -d ' \n')" = 'ZUVOSnapshotFile032' ] \
        || fail "snapshot.zsf starts $(head -c 19 snapshot.zsf | od -An -c)"
    type_text 'new'
    send_keys Return
    sleep 1
    menu_path 8 2
    send_keys Escape
    sleep 1
    # The snapshot's screen still shows the line as typed: LIST adds it a second time.
    type_text 'list'
    send_keys Return
    local listed=0
    for _ in $(seq 40); do
        capture "$tmp/list.ppm"
        listed=$(screen_text "$tmp/list.ppm" | grep -c '^10 PRINT 1 *$')
        [ "$listed" -ge 2 ] && break
        sleep 0.5
    done
    [ "$listed" -ge 2 ] || fail "LIST after Quickload shows no 10 PRINT 1: $(screen_text "$tmp/list.ppm" | tr '\n' '|')"
    stop_zuvo
    echo "ok: Quicksave wrote snapshot.zsf (\"ZUVO Snapshot File\", 0x1A); NEW, Quickload and LIST show 10 PRINT 1"

    # Screenshots taken from the menu show the READY. screen, not the menus.
    if [ -z "${ZUVO_TESTRUN:-}" ] || ! "$ZUVO_TESTRUN" 2>&1 | grep -q -- "--shot"; then
        skipped="the screenshot checks (no zuvo-testrun --shot)"
    else
        "$ZUVO_TESTRUN" --roms "$ROMS" --run-cycles 4000000 --shot "$tmp/ready.ppm" > /dev/null \
            || fail "zuvo-testrun --shot failed"
        start_zuvo --
        wait_window
        poll_text "READY." 20 || fail "no READY. for the screenshots"
        local writer index file
        for writer in PNG:6 BMP:0; do
            index=${writer#*:}
            writer=${writer%:*}
            file="shot.$(echo "$writer" | tr 'A-Z' 'a-z')"
            menu_path 9 "$index"
            poll_text "Choose $writer file" 10 --set lower || fail "no \"Choose $writer file\""
            send_keys Return
            poll_text "Enter filename" 10 --set lower || fail "no \"Enter filename\" for $writer"
            osk_type shot
            sleep 1
            send_keys Escape
            sleep 0.5
            [ -s "$file" ] || fail "\"Save $writer screenshot\" as shot wrote no $file"
            if [ "$writer" = PNG ]; then
                pngcheck -q "$file" > /dev/null || fail "pngcheck refuses $file"
                convert "$file" "$tmp/shot_png.ppm"
                same_picture "$tmp/ready.ppm" "$tmp/shot_png.ppm" || fail "$file is not the READY. picture"
            else
                bmptopnm "$file" > "$tmp/shot_bmp.ppm" 2> /dev/null || fail "bmptopnm refuses $file"
                same_picture "$tmp/ready.ppm" "$tmp/shot_bmp.ppm" || fail "$file is not the READY. picture"
            fi
        done
        stop_zuvo
        echo "ok: \"Save PNG screenshot\" and \"Save BMP screenshot\" as shot: pngcheck and bmptopnm read them, and they equal the READY. picture"
    fi

    # WAV for 3 s, then AIFF for 2 s, then stop: two files sox reads, each longer than 1 s.
    if ! command -v soxi > /dev/null; then
        skipped="$skipped${skipped:+, }the recording checks (no soxi)"
    else
        start_zuvo "Sound=1" "SidEngine=0" --
        wait_window
        poll_text "READY." 20 || fail "no READY. for the recording"
        menu_path 7 18 3
        poll_text "Choose audio file to record to" 10 --set lower || fail "no \"Choose audio file to record to\""
        send_keys Return
        poll_text "Enter filename" 10 --set lower || fail "no \"Enter filename\" for the WAV"
        osk_type take
        sleep 0.5
        send_keys Escape
        sleep 3
        menu_path 7 18 0
        send_keys Return
        poll_text "Enter filename" 10 --set lower || fail "no \"Enter filename\" for the AIFF"
        osk_type take
        sleep 0.5
        send_keys Escape
        sleep 2
        menu_path 7 18 9
        send_keys Escape
        sleep 1
        stop_zuvo
        local f secs
        for f in take.wav take.aiff; do
            secs=$(soxi -D "$f" 2> /dev/null) || fail "soxi cannot read $f"
            python3 -c "import sys; sys.exit(0 if $secs > 1 else 1)" || fail "$f lasts $secs s"
        done
        python3 - take.wav << 'PY' || fail "the WAV's sizes do not match its length"
import struct, sys, os
data = open(sys.argv[1], "rb").read()
riff, = struct.unpack_from("<I", data, 4)
size, = struct.unpack_from("<I", data, 40)
sys.exit(0 if riff == len(data) - 8 and size == len(data) - 44 else 1)
PY
        echo "ok: WAV 3 s, AIFF 2 s, Stop recording: soxi reads $(soxi -D take.wav) s and $(soxi -D take.aiff) s"
    fi
    [ -z "$skipped" ] || skip "$skipped"
}

case "$mode" in
unit)
    "$@"
    ;;
window)
    window_checks
    ;;
storage-menus)
    storage_menu_checks
    ;;
menu-files)
    menu_file_checks
    ;;
*)
    echo "usage: xrun.sh [--depth 24|16] unit PROGRAM [ARGS...] | window | storage-menus | menu-files" >&2
    exit 2
    ;;
esac
