"""Runs zuvo-testrun with a monitor script on the booted machine and returns its output.

Every check script here takes the tool and the ROM folder as its first two arguments and exits
77 when the ROMs are missing."""

import os
import re
import subprocess
import sys


def setup():
    if len(sys.argv) < 3:
        sys.exit("usage: %s ZUVO-TESTRUN ROMDIR" % sys.argv[0])
    tool, roms = sys.argv[1], sys.argv[2]
    if not os.path.exists(os.path.join(roms, "kernal")):
        print("skipped: no ROMs in %s" % roms)
        sys.exit(77)
    return tool, roms


def run(tool, roms, lines, *extra, program_options=(), cwd=None, expect_rc=0):
    """The script's lines typed at the monitor once READY. shows; the whole output."""
    args = [tool, "--roms", roms, "--monitor-script", "-", "--until-text", "READY.", *extra]
    if program_options:
        args += ["--", *program_options]
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    p = subprocess.run(args, input="".join(l + "\n" for l in lines), capture_output=True, text=True,
                       cwd=cwd, env=env, timeout=300)
    if p.returncode != expect_rc:
        sys.exit("exit %d, want %d\n%s%s" % (p.returncode, expect_rc, p.stdout, p.stderr))
    return p.stdout


def after(out, command):
    """What the monitor printed for the command (up to the next prompt)."""
    i = out.find(") " + command + "\n")
    if i < 0:
        return ""
    rest = out[i + len(command) + 3:]
    m = re.search(r"\n?\((?:C|8|9|0|1):\$[0-9a-f]{4}\) |\.[0-9a-f]{4}  ", rest)
    return rest[:m.start()] if m else rest


failures = []


def check(cond, what, output=""):
    if not cond:
        failures.append(what)
        print("FAIL: %s" % what)
        if output:
            print(output[-3000:])


def finish():
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("all checks passed")
