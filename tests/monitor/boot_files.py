"""Loading, saving, the virtual drive, media, reset, settings, the keyboard buffer, snapshots,
screenshots and the host folder through the booted machine's monitor."""

import os
import re
import shutil
import subprocess
import tempfile

import monrun

tool, roms = monrun.setup()



def d64_sector(image, track, sector):
    """A sector of a 35-track D64 by its track's zone."""
    offset = 0
    for t in range(1, track):
        offset += 21 if t <= 17 else 19 if t <= 24 else 18 if t <= 30 else 17
    return image[(offset + sector) * 256:(offset + sector + 1) * 256]


work = tempfile.mkdtemp(prefix="monfiles")
try:
    r = os.urandom(256)
    with open(os.path.join(work, "r.bin"), "wb") as f:
        f.write(r)
    # 10 PRINT"HI" at $0801.
    line = bytes([0x0b, 0x08, 10, 0, 0x99]) + b'"HI"' + b"\0"
    with open(os.path.join(work, "hi.prg"), "wb") as f:
        f.write(bytes([0x01, 0x08]) + line + b"\0\0")

    # Host files.
    out = monrun.run(tool, roms, [
        'bl "r.bin" 0 c000', 'bs "b.bin" 0 c000 c0ff', 's "s.prg" 0 c000 c0ff', "f c000 c0ff 00",
        'l "s.prg" 0', 'bs "b2.bin" 0 c000 c0ff',
        "m 2b 2e", 'l "hi.prg" 0 c000', "m 2b 2e", 'l "hi.prg" 0 8:0301', "m 2b 2e", "m 8:0301 0302",
        'bl "r.bin" 0', 's "x" 0 c0ff c000', 'l "nofile" 0', 'l "x" 7',
    ], cwd=work)
    for name in ("b.bin", "b2.bin"):
        with open(os.path.join(work, name), "rb") as f:
            monrun.check(f.read() == r, "bsave %s equals what bload read" % name, out)
    with open(os.path.join(work, "s.prg"), "rb") as f:
        monrun.check(f.read() == b"\x00\xc0" + r, "save writes the address and 256 bytes", out)
    monrun.check("Loading s.prg from C000\nto C100 (100 bytes)" in out, "load of s.prg", out)
    monrun.check(monrun.after(out, "m 2b 2e") in out[out.find('l "hi.prg" 0 c000'):],
                 "a load at $C000 leaves the BASIC pointers", out)
    pointers = re.findall(r">C:002b  (.*)", out)
    monrun.check(len(pointers) == 3 and len(set(pointers)) == 1, "a load into a drive leaves them too", out)
    monrun.check(">8:0301  0b 08" in out, "the load reached the drive's memory", out)
    monrun.check("No LOAD address given." in monrun.after(out, 'bl "r.bin" 0'), "bload without address", out)
    monrun.check("Start address must be below end address." in out, "save end below start", out)
    monrun.check("Cannot open nofile." in out and "Cannot open x." in out, "loads that cannot open", out)

    # A program at BASIC's start runs.
    out = monrun.run(tool, roms, ['l "hi.prg" 0', "m 2b 2e"], "--type", "RUN\\r", "--screen", cwd=work)
    monrun.check("Loading hi.prg from 0801\nto 080D (c bytes)" in out, "load of hi.prg", out)
    monrun.check(">C:002b  01 08 0d 08" in out, "BASIC pointers set by the load", out)
    monrun.check(re.search(r"\nHI +\n", out) is not None, "the loaded program runs", out)

    # The virtual drive on unit 8.
    subprocess.run(["cc1541", "-n", "testdisk", "-f", "data", "-w", "r.bin", "t.d64"], cwd=work,
                   check=True, capture_output=True)
    out = monrun.run(tool, roms, [
        "list", "br 12 0", "br +36 0", 'bl "r.bin" 0 c000', "bw 14 0 c000", "bw 14 1 c000",
        'bl "hi.prg" 0 c000', "br 14 1 1000", "m 1000 1003",
        'bl "r.bin" 0 c000', 's "MON" 8 c000 c0ff', "f c000 c0ff 00", 'l "MON" 8', 'bs "m.bin" 0 c000 c0ff',
    ], program_options=("+truedrive", "-8", "t.d64"), cwd=work)
    listing = monrun.after(out, "list")
    monrun.check(listing.startswith('0 "testdisk'), "header converted", out)
    monrun.check(re.search(r'^2     "DATA"', listing, re.M) is not None, "file line", out)
    monrun.check("662 blocks free." in listing, "blocks free", out)
    dump = monrun.after(out, "br 12 0").splitlines()
    monrun.check(len(dump) == 16 and dump[0].startswith(">0000  ") and dump[15].startswith(">00f0"),
                 "a block read shows 16 lines", out)
    monrun.check(len(dump) == 16 and dump[9] == ">0090  54 45 53 54  44 49 53 4b  a0 a0 a0 a0  a0 a0 a0 a0",
                 "disk name at $90", out)
    monrun.check(monrun.after(out, "br +36 0") == "Error reading track 36 sector 0", "track 36 reads nothing", out)
    monrun.check("Write data from address $c000 to track 20 sector 0" in out, "block write", out)
    monrun.check("Read track 20 sector 1 into address $1000" in out
                 and ">C:1000  %02x %02x %02x %02x" % tuple(r[:4]) in out, "block read into memory", out)
    monrun.check("Loading MON from C000\nto C100 (100 bytes)" in out, "load from the drive", out)
    with open(os.path.join(work, "m.bin"), "rb") as f:
        monrun.check(f.read() == r, "the drive's file reads back", out)
    with open(os.path.join(work, "t.d64"), "rb") as f:
        image = f.read()
    monrun.check(d64_sector(image, 20, 0) == r, "the written sector is in the image", out)
    extract = os.path.join(work, "x")
    os.mkdir(extract)
    subprocess.run(["cbmconvert", "-N", "-d", "../t.d64"], cwd=extract, check=True, capture_output=True)
    with open(os.path.join(extract, "mon.prg"), "rb") as f:
        monrun.check(f.read() == b"\x00\xc0" + r, "cbmconvert finds the saved file", out)

    out = monrun.run(tool, roms, [
        "@S:MON", "list 8", 'attach "nofile.d64" 8', "detach 8", "list", "detach 7",
        'attach "nofile.d64" 7', 'attach "x.crt" +32',
    ], program_options=("+truedrive", "-8", "t.d64"), cwd=work)
    monrun.check('"MON"' not in monrun.after(out, "list 8") and '"DATA"' in monrun.after(out, "list 8"),
                 "@ scratches the file", out)
    monrun.check(monrun.after(out, 'attach "nofile.d64" 8') == "Failed.", "attach of a missing image", out)
    monrun.check(monrun.after(out, "list") == "Drive 8 not ready.", "list after detach", out)
    monrun.check(monrun.after(out, "detach 7") == "Unknown device 7.", "detach of device 7", out)
    monrun.check(monrun.after(out, 'attach "nofile.d64" 7') == "Unknown device 7.", "attach to device 7", out)
    monrun.check(monrun.after(out, 'attach "x.crt" +32') in ("Failed.", "Unsupported."), "cartridge attach", out)

    # Machine.
    out = monrun.run(tool, roms, ["f 0400 07e7 20", "reset"], "--until-text", "BYTES FREE", "--screen")
    monrun.check("**** COMMODORE 64 BASIC V2 ****" in out[out.find(") reset"):], "reset boots again", out)
    out = monrun.run(tool, roms, [
        "reset 8", "p 1", "tapectrl 7", 'resget "WarpMode"', 'resset "JoyOpposite" "1"', 'resget "JoyOpposite"',
        'resget "NoSuch"', 'resset "NoSuch" "1"', 'resset "WarpMode" "x"', "export", "cartfreeze",
    ])
    monrun.check(monrun.after(out, "p 1").strip() == "1", "reset 8 stays in the monitor", out)
    monrun.check(monrun.after(out, "tapectrl 7") == "Unknown command.", "tapectrl 7", out)
    monrun.check(monrun.after(out, 'resget "WarpMode"') == "WarpMode=1", "resget", out)
    monrun.check(monrun.after(out, 'resget "JoyOpposite"') == "JoyOpposite=1", "resset", out)
    monrun.check(monrun.after(out, 'resget "NoSuch"') == 'Unknown resource "NoSuch".'
                 and monrun.after(out, 'resset "NoSuch" "1"') == 'Unknown resource "NoSuch".', "unknown setting", out)
    monrun.check(monrun.after(out, 'resset "WarpMode" "x"') == "Failed.", "a setting that refuses its value", out)

    # " 38911" is on the screen from the start; the result must be new.
    out = monrun.run(tool, roms, ["keybuf PRINT 7*7\\0d"], "--until-text", " 49", "--max-cycles", "6000000",
                     "--screen")
    monrun.check(re.search(r"\n 49 +\n", out) is not None, "keybuf types a line", out)

    out = monrun.run(tool, roms, [
        'dump "s.zsf"', "f 0400 07e7 20", 'undump "s.zsf"', "sc", 'undump "missing.zsf"',
        'scrsh "s.png" 2', 'scrsh "s.bmp"', 'scrsh "/nonexistent/s.png" 2', 'dump "/nonexistent/s.zsf"',
    ], cwd=work)
    monrun.check(monrun.after(out, 'dump "/nonexistent/s.zsf"') == "Failed.", "dump that cannot be written", out)
    monrun.check("ready." in monrun.after(out, "sc"), "undump restores the screen", out)
    monrun.check(monrun.after(out, 'undump "missing.zsf"') == "Failed.", "undump of a missing file", out)
    monrun.check(monrun.after(out, 'scrsh "/nonexistent/s.png" 2') == "Failed.", "screenshot that cannot be written", out)
    p = subprocess.run(["pngcheck", "s.png"], cwd=work, capture_output=True, text=True)
    monrun.check(p.returncode == 0, "pngcheck s.png", p.stdout + p.stderr)
    p = subprocess.run(["compare", "-metric", "AE", "s.png", "s.bmp", "null:"], cwd=work, capture_output=True,
                       text=True)
    monrun.check(p.stderr.strip() == "0", "PNG and BMP show the same picture", p.stdout + p.stderr)

    # The host folder.
    os.mkdir(os.path.join(work, "d"))
    os.mkdir(os.path.join(work, "d", "sub"))
    with open(os.path.join(work, "d", "f.txt"), "w") as f:
        f.write("0123456789")
    out = monrun.run(tool, roms, ["cd /nonexistent", "pwd", 'dir d', 'dir nodir', "cd d", "dir"], cwd=work)
    monrun.check(monrun.after(out, "cd /nonexistent")
                 == "Cannot change to directory `/nonexistent':\nChanging to directory: `/nonexistent'", "cd", out)
    monrun.check(monrun.after(out, "pwd") == os.path.realpath(work), "pwd", out)
    for listing in (monrun.after(out, 'dir d'), monrun.after(out, "dir")):
        monrun.check("     <dir> sub\n" in listing and "        10 f.txt" in listing, "dir lists", out)
    monrun.check(monrun.after(out, 'dir nodir') == "Displaying directory: `nodir'\nCouldn't open directory.",
                 "dir of a missing folder", out)
    monrun.check(monrun.after(out, "dir").startswith("Displaying directory: `%s/d'" % os.path.realpath(work)),
                 "dir of the current folder", out)
finally:
    shutil.rmtree(work)
monrun.finish()
