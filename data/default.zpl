#
# ZUVO Palette file
#
# Syntax:
# Red Green Blue Dither
#

# Black
00 00 00 0

# White
FF FF FF 0

# Red
92 4A 40 0

# Cyan
84 C5 CC 0

# Purple
93 51 B6 0

# Green
72 B1 4B 0

# Blue
48 3A AA 0

# Yellow
D5 DF 7C 0

# Orange
99 69 2D 0

# Brown
67 52 00 0

# Light Red
C1 81 78 0

# Dark Grey
60 60 60 0

# Medium Grey
8A 8A 8A 0

# Light Green
B3 EC 91 0

# Light Blue
86 7A DE 0

# Light Grey
B3 B3 B3 0

