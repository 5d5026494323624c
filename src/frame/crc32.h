#ifndef ZUVO_FRAME_CRC32_H
#define ZUVO_FRAME_CRC32_H

#include "frame/types.h"

// zlib/PKZIP CRC-32 of a whole file; 0 for no name, an unreadable or an empty file.
DWORD crc32_file(const char *path);

#endif
