#ifndef ZUVO_CART_RAMCARTS_H
#define ZUVO_CART_RAMCARTS_H

// The steps GEO-RAM, RamCart and the Double Quick Brown Box share around their image file: the
// RAM allocated zeroed, the file loaded or created, the RAM written back on release only when the
// file was read whole or created here.

#include <cstddef>

#include "cart/cartimage.h"
#include "frame/log.h"

// How the allocation's file step went.
enum { RAMCARTS_NO_FILE, RAMCARTS_READ, RAMCARTS_CREATED, RAMCARTS_UNREADABLE };

// Allocates size zeroed bytes, says "%dKB unit installed." and, with a name, loads the file or
// creates it from the zeroed RAM (with the image's texts on its log; null texts: all silently). 0 and *how, or -1 with nothing
// allocated when memory runs out or the file cannot be created.
int ramcarts_allocate(cartimage_t *img, size_t size, const char *name, int *how);
// With write set, a name and a file that may be replaced, writes the RAM back (the writing texts
// on log); frees the RAM unless keep is set and the write failed. 0, or -1 when the write failed.
int ramcarts_release(cartimage_t *img, const char *name, int write, log_t log, bool keep);

#endif
