#!/usr/bin/env python3
"""The READY screen saved through every picture writer, read back by Debian's own tools.

check_screenshots.py ready TESTRUN ROMS    every writer against the --shot picture of the frame
check_screenshots.py blank TESTRUN ROMS    DOODLE refuses a blanked screen and writes nothing

Exit 0 when all holds, 1 on a failure, 77 (skipped) without the ROMs or a tool.
"""
import os
import shutil
import subprocess
import sys
import tempfile

DECODERS = {
    "BMP": ("bmp", ["bmptopnm"]),
    "PCX": ("pcx", ["pcxtoppm"]),
    "PPM": ("ppm", ["ppmtoppm"]),   # reads standard input
    "IFF": ("iff", ["ilbmtoppm"]),
    "PNG": ("png", ["pngtopam"]),
    "GIF": ("gif", ["giftopnm"]),
    "JPEG": ("jpg", ["djpeg", "-pnm"]),
}
TOOLS = ["bmptopnm", "pcxtoppm", "ppmtoppm", "ilbmtoppm", "pngtopam", "giftopnm", "djpeg", "pngcheck", "giftext"]
# The graphics window in a PAL picture with normal borders: 32 border pixels at the left, raster
# line 51 in picture row 35 (the first displayed line is 16).
WINDOW_X, WINDOW_Y = 32, 35
# The Kernal's cursor after READY.: column 0 of text row 6, blinking in screen memory.
CURSOR_CELL = (0, 6)

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def parse_pnm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] not in (b"P5", b"P6") or fields[3] != b"255":
        raise ValueError(f"unexpected PNM header {fields[:4]}")
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if len(pixels) != w * h * (3 if fields[0] == b"P6" else 1):
        raise ValueError(f"{len(pixels)} bytes of pixels for {w}x{h}")
    return w, h, pixels


def decode(writer, path):
    ext, command = DECODERS[writer]
    if writer == "PPM":
        with open(path, "rb") as f:
            out = subprocess.run(command, stdin=f, capture_output=True, check=True).stdout
    else:
        out = subprocess.run(command + [path], capture_output=True, check=True).stdout
    return parse_pnm(out)


def testrun(tool, roms, args):
    return subprocess.run([tool, "--roms", roms, "--until-text", "READY.", "--max-cycles", "20000000"] + args,
                          capture_output=True, text=True)


def check_doodle(path, picture, palette):
    data = open(path, "rb").read()
    if len(data) != 9218 or data[:2] != b"\x00\x1c":
        fail(f"DOODLE: {len(data)} bytes beginning {data[:2].hex()}, want 9218 beginning 001c")
        return
    w, _, pixels = picture
    for n in range(1000):
        cx, cy = n % 40, n // 40
        if (cx, cy) == CURSOR_CELL:
            continue
        cell = data[2 + n]
        for y in range(8):
            bits = data[1026 + 8 * n + y]
            for x in range(8):
                colour = cell >> 4 if bits & (0x80 >> x) else cell & 15
                px, py = WINDOW_X + cx * 8 + x, WINDOW_Y + cy * 8 + y
                got = tuple(pixels[(py * w + px) * 3:(py * w + px) * 3 + 3])
                if palette[colour] != got:
                    fail(f"DOODLE: cell {cx},{cy} pixel {x},{y} is colour {colour} {palette[colour]}, "
                         f"the picture shows {got}")
                    return


def bmp_palette(path):
    data = open(path, "rb").read()
    n = int.from_bytes(data[46:50], "little")
    return [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(n)]


def ready(tool, roms, work):
    args = ["--shot", os.path.join(work, "ref.ppm")]
    files = {}
    for writer, (ext, _) in DECODERS.items():
        files[writer] = os.path.join(work, "shot." + ext)
        args += ["--screenshot", f"{writer}:{files[writer]}"]
    files["DOODLE"] = os.path.join(work, "shot.dd")
    args += ["--screenshot", "DOODLE:" + os.path.join(work, "shot")]
    run = testrun(tool, roms, args)
    print(run.stdout, end="")
    if run.returncode != 0:
        fail(f"zuvo-testrun exit {run.returncode}: {run.stderr.strip()}")
        return
    for writer in list(DECODERS) + ["DOODLE"]:
        if f"screenshot {writer} " not in run.stdout:
            fail(f"no result line for {writer}")
    ref = parse_pnm(open(os.path.join(work, "ref.ppm"), "rb").read())

    for writer in DECODERS:
        try:
            got = decode(writer, files[writer])
        except (subprocess.CalledProcessError, ValueError) as e:
            fail(f"{writer}: cannot decode: {e}")
            continue
        if got[:2] != ref[:2]:
            fail(f"{writer}: {got[0]}x{got[1]}, the picture is {ref[0]}x{ref[1]}")
        elif writer == "JPEG":
            error = sum(abs(a - b) for a, b in zip(got[2], ref[2])) / len(ref[2])
            print(f"JPEG mean error {error:.2f}")
            if error > 3.0:
                fail(f"JPEG: mean error {error:.2f}")
        elif got[2] != ref[2]:
            fail(f"{writer}: decodes to another picture")

    check = subprocess.run(["pngcheck", files["PNG"]], capture_output=True, text=True)
    if check.returncode != 0 or not check.stdout.startswith("OK:"):
        fail(f"pngcheck: {check.stdout.strip()}")
    alpha = parse_pnm(subprocess.run(["pngtopam", "-alpha", files["PNG"]], capture_output=True).stdout)[2]
    if alpha != b"\xff" * len(alpha) or len(alpha) != ref[0] * ref[1]:
        fail("PNG: an alpha below 255")
    h = ref[1]

    gif = open(files["GIF"], "rb").read()
    if gif[:6] != b"GIF87a":
        fail(f"GIF: begins {gif[:6]}")
    listing = subprocess.run(["giftext", "-c", files["GIF"]], capture_output=True, text=True).stdout
    entries = [tok for line in listing.splitlines()[listing.splitlines().index("\tGlobal Color Map:"):]
               for tok in line.split() if tok.endswith(":") and tok[:-1].isdigit()]
    if entries != [f"{i}:" for i in range(16)]:
        fail(f"GIF: global map entries {entries}")

    bmp = open(files["BMP"], "rb").read()
    offset = int.from_bytes(bmp[10:14], "little")
    bits = int.from_bytes(bmp[28:30], "little")
    if offset != 118 or bits != 4 or len(bmp) != 118 + 192 * h:
        fail(f"BMP: pixels at {offset}, {bits} bits, {len(bmp)} bytes; want 118, 4, {118 + 192 * h}")

    check_doodle(files["DOODLE"], ref, bmp_palette(files["BMP"]))


def blank(tool, roms, work):
    target = os.path.join(work, "blank")
    run = testrun(tool, roms, ["--type", "POKE 53265,11\\r", "--screenshot", "DOODLE:" + target])
    print(run.stdout, end="")
    if run.returncode != 2:
        fail(f"exit {run.returncode}, want 2")
    if "Screen is blanked, no picture to save" not in run.stderr:
        fail(f"no message box text in: {run.stderr.strip()}")
    if f"screenshot DOODLE {target}: -1" not in run.stdout:
        fail("no result line -1")
    if os.listdir(work):
        fail(f"files written: {os.listdir(work)}")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("ready", "blank"):
        print(__doc__)
        return 2
    mode, tool, roms = sys.argv[1:]
    if not os.path.exists(os.path.join(roms, "kernal")):
        print(f"skipped: no ROMs in {roms}")
        return 77
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing", " ".join(missing))
        return 77
    with tempfile.TemporaryDirectory() as work:
        (ready if mode == "ready" else blank)(tool, roms, work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
