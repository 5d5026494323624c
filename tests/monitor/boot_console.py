"""Entering the monitor on the booted machine: the banner with the raster position, the prompt
with the PC, leaving with x (the machine goes on), quit (the program ends inside the monitor) and
a -moncommands file that cannot be read (its message comes before the banner)."""

import re

import monrun

tool, roms = monrun.setup()

out = monrun.run(tool, roms, ["x"], "--type", "PRINT 2+2\\r", "--screen")
monrun.check(re.search(r"\n\*\* Monitor \d{3} \d{3}\n\(C:\$[0-9a-f]{4}\) x\ncycles: \d+\n", out), "banner, prompt, x", out)
monrun.check("\n 4 " in out, "the machine ran on after x", out)

out = monrun.run(tool, roms, ["quit"], "--type", "PRINT 2+2\\r", "--screen")
monrun.check("(C:$" in out and "quit" in out and "cycles:" not in out, "quit ends the program", out)

out = monrun.run(tool, roms, [], program_options=["-moncommands", "nofile"])
monrun.check(re.search(r"Playback for `nofile' failed\.\n\n\*\* Monitor", out), "-moncommands message first", out)

monrun.finish()
