#
# ZUVO Palette file
#
# The printers' paper: entry 0 a printed dot, entry 1 the paper.
#
# Syntax:
# Red Green Blue Dither
#

# Black
00 00 00 0

# White
FF FF FF 0
