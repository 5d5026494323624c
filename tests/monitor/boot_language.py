"""The command language on the booted machine: an expression, a command of a recorder this
system lacks, the help listing, and a -moncommands file that runs before the first banner."""

import os
import tempfile

import monrun

tool, roms = monrun.setup()

out = monrun.run(tool, roms, ["p 2 + 3", "mmzap", "help"])
monrun.check(") p 2 + 3\n\t5\n(C:$" in out, "p 2 + 3 prints a tab and 5", out)
monrun.check(") mmzap\nDisabled. configure with --enable-memmap and recompile.\n" in out, "mmzap", out)
monrun.check("\nMachine state commands:\n" in out, "help lists its headings", out)

with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, "m.txt")
    with open(path, "w") as f:
        f.write("p 2 + 3\n")
    out = monrun.run(tool, roms, [], program_options=["-moncommands", path])
    monrun.check("\t5\n\n** Monitor" in out, "-moncommands output before the banner", out)

monrun.finish()
