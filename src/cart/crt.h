#ifndef ZUVO_CART_CRT_H
#define ZUVO_CART_CRT_H

// CRT files: a 64-byte header ("C64 CARTRIDGE   ", big-endian type) and CHIP packets of 16-byte
// headers, each followed by its data.

#include <cstdio>

#include "frame/types.h"

#define CRT_HEADER_LEN 0x40
#define CRT_CHIP_HEADER_LEN 0x10

// One CHIP packet's header, its big-endian fields decoded.
typedef struct crt_chip_header_s {
    DWORD length;
    WORD chip_type;
    WORD bank;
    WORD start;
    WORD size;
} crt_chip_header_t;

// 0 when 64 bytes were read and begin with the magic; otherwise the file is closed and -1.
int crt_read_header(FILE *fd, BYTE *header);
// The next packet's header; -1 at the end of the file (fewer than 16 bytes left).
int crt_read_chip_header(FILE *fd, crt_chip_header_t *chip);
// Exactly size data bytes; -1 when the file ends first.
int crt_read_chip(FILE *fd, BYTE *data, unsigned int size);

// The writers of the savable types: 0, or -1 at a failed write.
int crt_write_header(FILE *fd, int type, BYTE exrom, BYTE game, const char *name);
int crt_write_chip(FILE *fd, WORD bank, WORD load, const BYTE *data, WORD size);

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
