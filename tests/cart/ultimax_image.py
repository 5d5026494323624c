#!/usr/bin/env python3
"""Puts the character generator's first 2 KiB, each byte's bits mirrored, at $F000 of the ultimax
test cartridge (offset $1000 of its 8 KiB image), and writes the whole mirrored set for reading
the screen back.

  ultimax_image.py ULTIMAX.BIN CHARGEN OUT.BIN MIRRORED_CHARGEN
"""
import sys


def mirror(b):
    return int("{:08b}".format(b)[::-1], 2)


def main():
    image = bytearray(open(sys.argv[1], "rb").read())
    chargen = open(sys.argv[2], "rb").read()
    mirrored = bytes(mirror(b) for b in chargen)
    image[0x1000:0x1800] = mirrored[:0x800]
    open(sys.argv[3], "wb").write(image)
    open(sys.argv[4], "wb").write(mirrored)


if __name__ == "__main__":
    main()
