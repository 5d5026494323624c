#ifndef ZUVO_CART_CRT_H
#define ZUVO_CART_CRT_H

// CRT files: a 64-byte header ("C64 CARTRIDGE   ", big-endian type) and CHIP packets of 16-byte
// headers, each followed by its data.

#include <cstdio>

#include "frame/types.h"

#define CRT_HEADER_LEN 0x40
#define CRT_CHIP_HEADER_LEN 0x10

// The header's unsigned type (bytes 0x16-0x17), or -1 when the file is missing or no CRT file.
int crt_getid(const char *filename);
// The attached type, or -1.
int crt_attach(const char *filename, BYTE *rawcart);

// The header's type with its sign: a set top bit in byte 0x17 makes it negative (-103 is FF 99).
inline int crt_type_from_header(int value)
{
    return (value & 0x80) ? value - 0x10000 : value;
}

// Whether some reader takes a CRT of this (signed) type.
inline bool crt_type_known(int type)
{
    return type >= -103 && type <= 52 && !(type >= -102 && type <= -1) && type != 33;
}

#endif
