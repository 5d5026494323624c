#ifndef ZUVO_CART_FLASHIMAGE_H
#define ZUVO_CART_FLASHIMAGE_H

// The one write-back path of the flash cartridges: their image file is replaced whole or not at
// all, only by their flush (the "Save image now" request, or their detach with the write setting
// on and the flash changed), and a failure is logged with the old file left as it was.

#include <cstddef>
#include <cstdio>

#include "frame/types.h"

// How a flash cartridge's image was attached: the form a write-back takes.
enum { FLASHIMAGE_NONE = 0, FLASHIMAGE_RAW = 1, FLASHIMAGE_CRT = 2 };

// Writes the file through write (0, or -1 at a failed write) into a replacement that takes the
// file's place only when everything succeeded. 0, or -1 with the old file untouched.
int flashimage_save(const char *name, int (*write)(FILE *f));
// The write-back of an image attached as kind: raw or CRT save to name; -1 for kind 0, and a
// log line when the save failed.
int flashimage_flush(const char *name, int kind, int (*bin_save)(const char *), int (*crt_save)(const char *));
bool flashimage_erased(const BYTE *data, size_t size);
// Whole-buffer writes: 0, or -1 when short.
int flashimage_write(FILE *f, const BYTE *data, size_t size);

#endif
